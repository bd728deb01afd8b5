/*
 * Exposes the signed-in user as read-only properties drawn from one held snapshot. The getters
 * never query the state; they return what the last refresh stored, so values read together belong
 * to the same moment. Apart from the state itself, the properties share one changed signal, so any
 * difference makes bindings read all of them again.
 */
#pragma once

#include "state/app_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace orvell {

// The signed-in user as the user panel and the status menu show them. Announces only what
// changed.
class MeView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setState NOTIFY appStateChanged)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(qint64 userId READ userId NOTIFY changed)
    // { displayName, avatarColor, avatarId }, as Avatar reads it.
    Q_PROPERTY(QVariantMap user READ user NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    // RGB.
    Q_PROPERTY(int avatarColor READ avatarColor NOTIFY changed)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
    Q_PROPERTY(QString customStatus READ customStatus NOTIFY changed)
    // The chosen value: "online", "idle", "dnd" or "invisible".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // As others see it: "online", "idle", "dnd" or "offline".
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(QString presenceLabel READ presenceLabel NOTIFY changed)

public:
    explicit MeView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);

    bool known() const { return m_seen.known; }
    qint64 userId() const { return m_seen.userId; }
    QVariantMap user() const { return m_seen.user; }
    QString displayName() const { return m_seen.displayName; }
    QString username() const { return m_seen.username; }
    int avatarColor() const { return m_seen.avatarColor; }
    bool hasAvatar() const { return m_seen.hasAvatar; }
    QString customStatus() const { return m_seen.customStatus; }
    QString status() const { return m_seen.status; }
    QString presence() const { return m_seen.presence; }
    // Derived on each read, so the snapshot needs no label of its own: the label changes exactly
    // when presence does.
    QString presenceLabel() const { return presenceLabelOf(m_seen.presence); }

    static QString presenceLabelOf(const QString &presence);

signals:
    void appStateChanged();
    void changed();

private:
    struct Seen {
        bool known = false;
        // 0 while nobody is known; the report filter relies on that to skip its user test.
        qint64 userId = 0;
        QVariantMap user;
        QString displayName;
        QString username;
        int avatarColor = 0;
        bool hasAvatar = false;
        QString customStatus;
        QString status;
        QString presence;
        // Compares every field, so a field added here joins change detection without further code,
        // provided refresh fills it.
        bool operator==(const Seen &) const = default;
    };
    void refresh();

    // Not owned. Turns null by itself when the state is destroyed, which is why refresh tests it
    // first.
    QPointer<AppState> m_state;
    // Kept so that setState can drop the link to the previous state.
    QMetaObject::Connection m_connection;
    Seen m_seen;
};

} // namespace orvell
