#pragma once

#include "desktop/desktop_ports.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <functional>

namespace orvell::platform {

// System notifications through the freedesktop notification service on the session bus.
class DBusNotifier final : public QObject, public NotifierPort {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);

    QCoro::Task<void> setUp() override;
    QCoro::Task<void> show(QString title, QString body, std::function<void()> onClick) override;

    // Click callbacks of notifications that are still open.
    qsizetype openCount() const { return m_onClick.size(); }

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message);

    QDBusConnection m_bus;
    // The server renders markup: the body and the summary must be escaped.
    bool m_bodyMarkup = false;
    bool m_listening = false;
    QHash<uint, std::function<void()>> m_onClick;
};

} // namespace orvell::platform
