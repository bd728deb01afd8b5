#pragma once

#include "appearance/toast_slot.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>

class QQuickItem;

namespace orvell {

// The shared components' rules for the views: texts built from data, the curves of the
// animations, and the window's single toast.
class Kit : public QObject {
    Q_OBJECT
public:
    explicit Kit(QObject *parent = nullptr);

    static Kit *global();

    Q_INVOKABLE static QString initials(const QString &displayName);
    Q_INVOKABLE static QString badgeText(int count);
    // 24-bit RGB to an opaque colour.
    Q_INVOKABLE static QColor userColor(int rgb);
    Q_INVOKABLE static bool isFileId(const QString &fileId);
    // The path of a local file's URL; empty for anything else (a dropped web link).
    Q_INVOKABLE static QString localPath(const QUrl &url);

    // "hoverDecoration", "decoration", "fixedColor", "hoverColor" or "none".
    Q_INVOKABLE static QString hoverFill(bool hovered, bool hasHoverDecoration, bool hasDecoration,
                                         bool hasFixedColor);
    Q_INVOKABLE static double hoverScale(bool pressed, bool hovered, bool tappable);
    Q_INVOKABLE static double hoverPadding(double box, double decoration);

    Q_INVOKABLE static double popScale(double t);
    Q_INVOKABLE static double pulseRingScale(double t);
    Q_INVOKABLE static double pulseRingOpacity(double t);
    Q_INVOKABLE static QPointF shimmerSpan(double width, double t);
    Q_INVOKABLE static QColor shimmerHighlight(const QColor &base, bool light);
    Q_INVOKABLE static double appearScale(double startScale, double v);

    // The item toasts and dialogs go into: the content of the item's window, or null.
    Q_INVOKABLE static QQuickItem *rootOf(QQuickItem *item);

    // The toast: show() makes a new current one; when its time is up snackExpired(id) asks
    // its view to close; the view calls finishSnack(id) once its exit has played.
    Q_INVOKABLE int showSnack(const QString &message);
    Q_INVOKABLE bool isCurrentSnack(int id) const;
    Q_INVOKABLE bool finishSnack(int id);
    Q_INVOKABLE static int snackDuration(const QString &message);

signals:
    void snackExpired(int id);

private:
    ToastSlot m_toasts;
};

} // namespace orvell
