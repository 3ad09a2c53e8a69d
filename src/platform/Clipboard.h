/*
 * Separates the request to set clipboard text from the Qt code that carries it out.
 */
#pragma once

#include <QString>

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

class QtClipboard final : public Clipboard
{
public:
    void setText(const QString& text) override;
};
