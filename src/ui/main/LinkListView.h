#pragma once

#include "ui/main/edit/DroppedLink.h"

#include <QListView>

// The link list. Only the left button selects in it; the others do nothing here. With no row
// chosen yet, the first arrow key chooses the row the focus rectangle stands on: Down from a
// fresh list reaches the first link instead of skipping it. A row's tooltip shows its text
// always as plain text, a long line broken so that it fits on the screen. Enter on the
// selected row asks to open it, Ctrl+V to add the link on the clipboard; a link dragged in
// from a browser is taken, and one too long to take is told of when dropped.
class LinkListView final : public QListView
{
    Q_OBJECT

public:
    explicit LinkListView(QWidget* parent);

    // text as a tooltip shows it: plain text made rich, each line broken into pieces of
    // lineLength characters, so that a link of "<b>" shows as typed and a long one fits.
    static QString tooltipText(const QString& text);
    static constexpr qsizetype lineLength = 100;

signals:
    // Enter was pressed on the selected row.
    void openAsked();
    // Ctrl+V was pressed.
    void pasteAsked();
    // A link was dropped on the list, with the page's title where the drag carried one, or
    // was refused for its length.
    void linkDropped(const DroppedLink::Reading& reading);

protected:
    bool viewportEvent(QEvent* event) override;
    // A change of tooltips or test marks alone moves no row: the rows are not laid out anew
    // for it, as QListView would do for every change, a millisecond a row in a catalogue of a
    // thousand.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
