#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <utility>

class QLabel;
class QListWidget;
class QPushButton;

// "Update moved links": the links the last test found moved for good, each as old → new with a
// check box, all ticked as it opens; OK takes the ticked ones, Cancel (or Escape) none.
class frmMoved final : public QDialog
{
    Q_OBJECT

public:
    explicit frmMoved(QWidget* owner);

    // Each move as its old link and its new one.
    void setMoves(const QList<std::pair<QString, QString>>& moves);
    // The moves ticked, by their place in the list given.
    QList<int> ticked() const;

private:
    QLabel* lblMoved;
    QListWidget* lstMoved;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};
