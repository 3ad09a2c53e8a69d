#pragma once

#include <QListView>

// The link list. With no row chosen yet, the first arrow key chooses the row the focus
// rectangle stands on: Down from a fresh list reaches the first link instead of skipping it.
class LinkListView final : public QListView
{
    Q_OBJECT

public:
    explicit LinkListView(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
