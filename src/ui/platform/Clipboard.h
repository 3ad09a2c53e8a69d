#pragma once

#include <QString>

class QMimeData;

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Puts plain text on the clipboard.
    virtual void setText(const QString& text) = 0;
    // Puts plain text in the primary selection, which X11 pastes with the middle button; does
    // nothing on a desktop that has none.
    virtual void setSelection(const QString& text) = 0;
    // What the clipboard holds, in every form it was given; null when it cannot be read.
    virtual const QMimeData* contents() const = 0;
};

class QtClipboard final : public Clipboard
{
public:
    void setText(const QString& text) override;
    void setSelection(const QString& text) override;
    const QMimeData* contents() const override;
};
