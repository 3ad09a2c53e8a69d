#include "ui/LazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Asks the style for its icon the first time the icon is drawn or measured.
class DeferredIcon final : public QIconEngine
{
public:
    DeferredIcon(QStyle* style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The style's standard icons are never empty; saying so costs no reading.
    bool isNull() override { return m_loaded ? m_icon.isNull() : m_style.isNull(); }
    // QIcon clones its engine when a shared icon is about to be changed. A copy made after loading
    // takes the picture along; one made before loads its own.
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIcon(m_style, m_which);
        copy->m_icon = m_icon;
        copy->m_loaded = m_loaded;
        return copy;
    }

private:
    const QIcon& icon()
    {
        // Asked for once only: if the style is gone by then, the icon stays empty and isNull()
        // says so from then on.
        if (!m_loaded) {
            m_loaded = true;
            if (m_style)
                m_icon = m_style->standardIcon(m_which);
        }
        return m_icon;
    }

    // The icon may outlive the style, for instance when the application's style is replaced; the
    // pointer then turns null instead of dangling.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

LazyIconStyle::LazyIconStyle(QStyle* base) : QProxyStyle(base)
{
    if (baseStyle()->name().compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0)
        m_paletted.reset(QStyleFactory::create(QStringLiteral("Windows")));
}

LazyIconStyle::~LazyIconStyle() = default;

void LazyIconStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    if (m_paletted && (element == CE_MenuBarEmptyArea || element == CE_MenuBarItem)) {
        // The classic style leaves the item's background to the bar: the bar's colour under it.
        if (element == CE_MenuBarItem)
            painter->fillRect(option->rect, option->palette.window());
        m_paletted->drawControl(element, option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void LazyIconStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const
{
    if (m_paletted && element == PE_Widget && qobject_cast<const QMessageBox*>(widget)) {
        painter->fillRect(option->rect, option->palette.window());
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// The engine is given the base style, as asking this one again would only yield another deferred
// icon.
QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const
{
    // Only an icon asked for without an option can wait: an option is gone once this returns.
    if (!option &&
        (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new DeferredIcon(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

void LazyIconStyle::install()
{
    // A second call changes nothing. The new proxy becomes the parent of the old style, so
    // setStyle(), which deletes a replaced style that the application owns, leaves it alive.
    if (!qobject_cast<LazyIconStyle*>(QApplication::style()))
        QApplication::setStyle(new LazyIconStyle(QApplication::style()));
}
