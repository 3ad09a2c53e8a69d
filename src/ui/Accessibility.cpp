#include "ui/Accessibility.h"

#include "ui/Pressable.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "accessibleRole";

class ControlAccessible final : public QAccessibleWidget
{
public:
    explicit ControlAccessible(QWidget* widget)
        : QAccessibleWidget(widget), m_pressable(dynamic_cast<Pressable*>(widget))
    {
    }

    QAccessible::Role role() const override
    {
        return QAccessible::Role(widget()->property(roleProperty).toInt());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_pressable)
            state.pressed = m_pressable->isShownPressed();
        if (role() == QAccessible::Link)
            state.linked = true;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (m_pressable)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction() || !m_pressable) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // Later, from the event loop: the command may open a modal window, and the screen
        // reader that asked must get its answer first.
        QWidget* target = widget();
        Pressable* pressable = m_pressable;
        QMetaObject::invokeMethod(
            target, [pressable] { pressable->press(); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction() && m_pressable)
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    Pressable* m_pressable;
};

QAccessibleInterface* controlFactory(const QString& key, QObject* object)
{
    // Asked once for each class up the object's hierarchy: the answer comes with the first.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (!widget->property(roleProperty).isValid())
        return nullptr;
    return new ControlAccessible(widget);
}

} // namespace

namespace Accessibility {

void setRole(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(&controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
    // A screen reader may have read the control already, as soon as it existed: the interface
    // it got then would go on telling the class's own role.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget);
    if (known && !dynamic_cast<ControlAccessible*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

} // namespace Accessibility
