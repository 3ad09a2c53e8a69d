#pragma once

#include <QLineEdit>

// A read-only text box styled as an advertisement link: a click opens its address.
class AdLink final : public QLineEdit
{
    Q_OBJECT

public:
    AdLink(const QString& caption, const QFont& font, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_doubleClicked = false;
};
