#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Find": the text to look for in the open catalogue's links and descriptions. Stays open
// beside the main window, which owns it, while the user steps from one match to the next;
// Cancel (or Escape) puts it away, and the next opening shows the text last looked for.
class frmFind final : public QDialog
{
    Q_OBJECT

public:
    explicit frmFind(QWidget* owner);

    void setText(const QString& text);

signals:
    // "Find next" was pressed (or Enter was) with a text in the field.
    void findNextClicked(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblFindWhat;
    QLineEdit* txtFind;
    QPushButton* cmdFindNext;
    QPushButton* cmdCancel;
    bool m_placed = false;
};
