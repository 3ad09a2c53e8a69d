#pragma once

#include <QDialog>

class LabelLink;
class QPlainTextEdit;
struct Services;

// The help window: the fixed help text beside four advertisement links.
class frmHelp final : public QDialog
{
    Q_OBJECT

public:
    frmHelp(Services& services, QWidget* parent = nullptr);

    // Creates the window anew, shows it modally and discards it when it closes.
    static void showHelp(Services& services, QWidget* parent);

    // The help text with the contact, site and payment details filled in.
    static QString helpText();

private slots:
    void Label1_Click();
    void Label2_Click();
    void Label3_Click();
    void Label4_Click();

private:
    LabelLink* addLink(const char* name, const QString& caption, const QString& address, int left,
                       int top, int width, int height);

    Services& m_services;
    QPlainTextEdit* Text1 = nullptr;
    LabelLink* Label1 = nullptr;
    LabelLink* Label2 = nullptr;
    LabelLink* Label3 = nullptr;
    LabelLink* Label4 = nullptr;
};
