#include "ui/main/LinkListView.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkListView::LinkListView(QWidget* parent) : QListView(parent) {}

void LinkListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex focused = currentIndex();
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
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
