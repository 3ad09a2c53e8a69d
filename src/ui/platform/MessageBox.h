#pragma once

#include <QString>

class QWidget;

// Modal message boxes. A null title shows the program's default title for its message boxes.
class MessageBox
{
public:
    virtual ~MessageBox() = default;
    // A text and an OK button only.
    virtual void show(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with Yes and No; true for Yes. No is the default, and closing the box
    // answers No.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text) = 0;

    static QString defaultTitle();
};

class QtMessageBox final : public MessageBox
{
public:
    void show(QWidget* parent, const QString& title, const QString& text) override;
    bool ask(QWidget* parent, const QString& title, const QString& text) override;
};
