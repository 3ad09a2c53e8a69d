#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Do you want to save the changes?" before a catalogue switch or closing. Created for one
// question and discarded after it.
class frmSave final : public QDialog
{
    Q_OBJECT

public:
    enum class Answer { Yes, No };

    explicit frmSave(QWidget* parent = nullptr);

    // Shows the prompt modally; closing it with the window's close button counts as No.
    static Answer ask(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;
};
