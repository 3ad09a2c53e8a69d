#pragma once

#include <QDialog>

struct Services;

// The help window: the fixed help text beside four advertisement links.
class frmHelp final : public QDialog
{
    Q_OBJECT

public:
    frmHelp(Services& services, QWidget* parent = nullptr);

    // Creates the window anew, shows it modally and discards it when it closes.
    static void showHelp(Services& services, QWidget* parent);

private:
    Services& m_services;
};
