#pragma once

#include "ui/Pressable.h"

#include <QLineEdit>

// A read-only text box styled as an advertisement link: a click, or Space or Enter while it
// has the focus, opens its address. Assistive technology sees a link with the address as its
// description.
class AdLink final : public QLineEdit, public Pressable
{
    Q_OBJECT

public:
    AdLink(const QString& caption, const QString& address, const QFont& font, QWidget* parent);

    QString address() const { return m_address; }
    void press() override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
    bool m_doubleClicked = false;
};
