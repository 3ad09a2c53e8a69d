#pragma once

#include <QListView>

// The link list. Only the left button selects in it; the others do nothing here. With no row
// chosen yet, the first arrow key chooses the row the focus rectangle stands on: Down from a
// fresh list reaches the first link instead of skipping it.
class LinkListView final : public QListView
{
    Q_OBJECT

public:
    explicit LinkListView(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
