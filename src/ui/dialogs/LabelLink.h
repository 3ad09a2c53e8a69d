#pragma once

#include "ui/Pressable.h"

#include <QLabel>

// A label that acts as a link: the left button released over it, or Space or Enter while it
// has the focus, opens its address. Tab reaches it; a click leaves the focus where it was.
// Assistive technology sees a link with the address as its description.
class LabelLink final : public QLabel, public Pressable
{
    Q_OBJECT

public:
    LabelLink(const QString& caption, const QString& address, QWidget* parent);

    QString address() const { return m_address; }
    void press() override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_address;
};
