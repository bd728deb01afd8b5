/*
 * Lets QML call the widget rules, which are free functions in orvell, through one shared object.
 * The static methods hold no state: they convert arguments and results to types QML can handle.
 * The toast methods share m_toasts: showSnack() returns an id, the slot raises snackExpired() with
 * that id through the timer it was given, and finishSnack() takes the same id back.
 */
#include "kit.h"

#include "api/api_client.h"
#include "appearance/widget_rules.h"
#include "records/user.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace orvell {

namespace {
// A QPointer turns null when the Kit is deleted along with the application object, so a later
// global() makes a new one instead of returning a dangling pointer.
QPointer<Kit> g_kit;
}

Kit::Kit(QObject *parent)
    : QObject(parent)
    , m_toasts(
          [this](std::chrono::milliseconds after, std::function<void()> fire) {
              // With `this` as context, a timer still pending when the Kit is destroyed never
              // fires into the dead slot.
              QTimer::singleShot(after, this, std::move(fire));
          },
          [this](quint64 id) { emit snackExpired(static_cast<int>(id)); })
{}

Kit *Kit::global()
{
    if (!g_kit)
        g_kit = new Kit(QCoreApplication::instance());
    return g_kit;
}

QString Kit::initials(const QString &displayName)
{
    User user;
    user.displayName = displayName;
    return user.initials();
}

QString Kit::badgeText(int count)
{
    return orvell::badgeText(count);
}

QColor Kit::userColor(int rgb)
{
    User user;
    // The mask drops bits above the 24 of the colour: 0xFF112233 is kept as 0x112233, and -1 as
    // 0xFFFFFF.
    user.avatarColor = rgb & 0xFFFFFF;
    return QColor::fromRgba(user.color());
}

QString Kit::localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

bool Kit::isFileId(const QString &fileId)
{
    return ApiClient::isFileId(fileId);
}

QString Kit::hoverFill(bool hovered, bool hasHoverDecoration, bool hasDecoration,
                       bool hasFixedColor)
{
    switch (orvell::hoverFill(hovered, hasHoverDecoration, hasDecoration, hasFixedColor)) {
    case HoverFill::hoverDecoration:
        return QStringLiteral("hoverDecoration");
    case HoverFill::decoration:
        return QStringLiteral("decoration");
    case HoverFill::fixedColor:
        return QStringLiteral("fixedColor");
    case HoverFill::hoverColor:
        return QStringLiteral("hoverColor");
    case HoverFill::none:
        break;
    }
    return QStringLiteral("none");
}

double Kit::hoverScale(bool pressed, bool hovered, bool tappable)
{
    return orvell::hoverScale(pressed, hovered, tappable);
}

double Kit::hoverPadding(double box, double decoration)
{
    // The views work with one number per box, so it is spread over four equal margins and the left
    // one is read back.
    return orvell::hoverPadding(QMarginsF(box, box, box, box),
                                QMarginsF(decoration, decoration, decoration, decoration))
        .left();
}

double Kit::popScale(double t)
{
    return orvell::popScale(t);
}

double Kit::pulseRingScale(double t)
{
    return orvell::pulseRingScale(t);
}

double Kit::pulseRingOpacity(double t)
{
    return orvell::pulseRingOpacity(t);
}

QPointF Kit::shimmerSpan(double width, double t)
{
    return orvell::shimmerSpan(width, t);
}

QColor Kit::shimmerHighlight(const QColor &base, bool light)
{
    return orvell::shimmerHighlight(base, light);
}

double Kit::appearScale(double startScale, double v)
{
    return orvell::appearScale(startScale, v);
}

QQuickItem *Kit::rootOf(QQuickItem *item)
{
    if (!item || !item->window())
        return nullptr;
    return item->window()->contentItem();
}

int Kit::showSnack(const QString &message)
{
    return static_cast<int>(m_toasts.show(message));
}

bool Kit::isCurrentSnack(int id) const
{
    // The sign is checked before the cast, which would turn -1 into 18446744073709551615.
    return id > 0 && m_toasts.isCurrent(static_cast<quint64>(id));
}

bool Kit::finishSnack(int id)
{
    return id > 0 && m_toasts.finish(static_cast<quint64>(id));
}

int Kit::snackDuration(const QString &message)
{
    return static_cast<int>(toastDuration(message).count());
}

} // namespace orvell
