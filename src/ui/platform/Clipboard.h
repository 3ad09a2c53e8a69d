#pragma once

#include <QString>

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Puts plain text on the clipboard.
    virtual void setText(const QString& text) = 0;
    // Puts plain text in the primary selection, which X11 pastes with the middle button; does
    // nothing on a desktop that has none.
    virtual void setSelection(const QString& text) = 0;
};

class QtClipboard final : public Clipboard
{
public:
    void setText(const QString& text) override;
    void setSelection(const QString& text) override;
};
