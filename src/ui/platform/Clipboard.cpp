/*
 * Passes text and contents through the application's QClipboard, looked up on each call; without
 * one, the setters do nothing.
 */
#include "ui/platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtClipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void QtClipboard::setSelection(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a primary selection the text is dropped, leaving the ordinary clipboard as it was.
    if (clipboard && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

const QMimeData* QtClipboard::contents() const
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}
