#include "ui/main/LinkListView.h"

#include "ui/main/edit/DroppedLink.h"

#include "catalogue/LinkListModel.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QToolTip>

#include <algorithm>

LinkListView::LinkListView(QWidget* parent) : QListView(parent)
{
    // Drops only: nothing is dragged out of the list, and no row is moved by dragging.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

// Cuts each line separately: a line of 250 characters gives pieces of 100, 100 and 50. If a cut
// would fall inside a surrogate pair, the piece is one unit shorter and the pair moves whole to
// the next one.
QString LinkListView::tooltipText(const QString& text)
{
    QStringList pieces;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        qsizetype at = 0;
        // The body runs at least once, so an empty line still adds an empty piece and shows as a
        // blank line.
        do {
            qsizetype length = std::min(lineLength, line.size() - at);
            // Never half a character.
            if (at + length < line.size() && line.at(at + length).isLowSurrogate())
                --length;
            // Escaping comes after the cut, so an entity such as &lt; is never split and counts as
            // one character of the length.
            pieces << line.mid(at, length).toHtmlEscaped();
            at += length;
        } while (at < line.size());
    }
    return QStringLiteral("<p style='white-space:pre'>") + pieces.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

void LinkListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // An empty role list means that anything may have changed. all_of is true for an empty list,
    // so that case must be excluded first.
    const bool nothingShown =
        !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [](int role) {
            return role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole ||
                   role == LinkListModel::MarksRole;
        });
    if (!nothingShown)
        QListView::dataChanged(topLeft, bottomRight, roles);
    else if (QAccessible::isActive())
        // Nothing the list paints changes; a screen reader still hears of it. QListView's own
        // handling, passed over on purpose, would lay the rows out again.
        // NOLINTNEXTLINE(bugprone-parent-virtual-call)
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool LinkListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    // Qt would take a text that begins like a tag for rich text, and never break a link.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.data(Qt::ToolTipRole).toString();
    // Covers a pointer over no row too: an invalid index yields an empty text. Any tip still
    // showing is taken down.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), tooltipText(text), viewport(), visualRect(index));
    return true;
}

void LinkListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        emit pasteAsked();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Enter with Ctrl, Shift
    // or Alt goes on to QListView.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // Without a selection the key is still consumed, but nothing is asked for.
        if (selectionModel()->hasSelection())
            emit openAsked();
        return;
    }
    const QModelIndex focused = currentIndex();
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    // A row can be current without being selected. The arrow then selects that row and stops; the
    // next arrow moves on as usual.
    if (arrow && event->modifiers() == Qt::NoModifier && focused.isValid() &&
        !selectionModel()->hasSelection()) {
        selectionModel()->select(focused, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LinkListView::mousePressEvent(QMouseEvent* event)
{
    // The base class would change the selection for these buttons; accepting the event also keeps
    // it from going on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void LinkListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void LinkListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void LinkListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && DroppedLink::read(*event->mimeData()).found()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void LinkListView::dragMoveEvent(QDragMoveEvent* event)
{
    // Anywhere on the list: the link is added at the end, whatever row is under the pointer.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LinkListView::dropEvent(QDropEvent* event)
{
    const DroppedLink::Reading reading =
        event->mimeData() ? DroppedLink::read(*event->mimeData()) : DroppedLink::Reading();
    if (!reading.found()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit linkDropped(reading);
}
