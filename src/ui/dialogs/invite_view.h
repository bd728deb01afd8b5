#pragma once

#include "state/app_state.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

namespace orvell {

// What the invite dialog shows of one server: its name, current code and how it has been used,
// and whether the user may make a new one. It follows that server's record and announces
// itself only when one of these has changed.
class InviteView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(qint64 guildId READ guildId WRITE setGuildId NOTIFY guildIdChanged)
    // False when there is no such server (any more).
    Q_PROPERTY(bool exists READ exists NOTIFY viewChanged)
    Q_PROPERTY(QString name READ name NOTIFY viewChanged)
    Q_PROPERTY(QString code READ code NOTIFY viewChanged)
    Q_PROPERTY(QString usageLine READ usageLine NOTIFY viewChanged)
    Q_PROPERTY(bool canManage READ canManage NOTIFY viewChanged)

public:
    explicit InviteView(QObject *parent = nullptr);

    AppState *state() const { return m_state; }
    void setState(AppState *state);
    qint64 guildId() const { return m_guildId; }
    void setGuildId(qint64 guildId);
    // The zone the expiry is written in: the system's unless a test sets another.
    void setZone(const QTimeZone &zone);

    bool exists() const { return m_seen.exists; }
    QString name() const { return m_seen.name; }
    QString code() const { return m_seen.code; }
    QString usageLine() const { return m_seen.usageLine; }
    bool canManage() const { return m_seen.canManage; }

signals:
    void stateChanged();
    void guildIdChanged();
    void viewChanged();

private:
    struct Seen {
        bool exists = false;
        QString name;
        QString code;
        QString usageLine;
        bool canManage = false;
        bool operator==(const Seen &) const = default;
    };

    void recordsChanged(const StoreChanges &changes);
    void refresh();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    qint64 m_guildId = 0;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    Seen m_seen;
};

} // namespace orvell
