#pragma once

#include <QObject>

class frmZelmora;

// The Add, Edit and Delete commands of the Links menu and their toolbar buttons.
class LinkEditor final : public QObject
{
    Q_OBJECT

public:
    explicit LinkEditor(frmZelmora& window);

public slots:
    void mnuADD_Click();
    void mnuEDIT_Click();
    void mnuDelete_Click();

private:
    frmZelmora& m_window;
};
