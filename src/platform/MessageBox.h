#pragma once

#include <QString>

class QWidget;

// A modal box with a text and an OK button only. A null title shows the program's default
// title for its message boxes.
class MessageBox
{
public:
    virtual ~MessageBox() = default;
    virtual void show(QWidget* parent, const QString& title, const QString& text) = 0;

    static QString defaultTitle();
};

class QtMessageBox final : public MessageBox
{
public:
    void show(QWidget* parent, const QString& title, const QString& text) override;
};
