/*
 * Shows notifications through asynchronous D-Bus calls and runs a callback when one is clicked.
 * setUp() comes before show(): it learns whether the server renders markup, which decides if text
 * is escaped, and connects the click and close signals. show() files the callback under the id the
 * server returns, a click takes it out and runs it, and a close drops it.
 */
#include "linux/dbus_notifier.h"

#include <QCoroSignal>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

namespace orvell::platform {

namespace {

const QString kDefaultAction = QStringLiteral("default");

} // namespace

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{}

QCoro::Task<QDBusMessage> DBusNotifier::call(QDBusMessage message)
{
    QDBusPendingCall pending = m_bus.asyncCall(message);
    // The watcher reports even a call that failed at once, on the next turn of the loop.
    QDBusPendingCallWatcher watcher(pending);
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    // The notifier may have been destroyed during the wait, so from here on only locals of the
    // coroutine are used.
    QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw DesktopError(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    co_return reply;
}

QCoro::Task<void> DBusNotifier::setUp()
{
    if (!m_bus.isConnected())
        throw DesktopError(QStringLiteral("no session bus: ") + m_bus.lastError().message());

    QPointer<DBusNotifier> self(this);
    const QDBusMessage reply = co_await call(QDBusMessage::createMethodCall(
        kService, kPath, kInterface, QStringLiteral("GetCapabilities")));
    // The QPointer turns null when the notifier is destroyed; writing a member after the wait
    // would then touch freed memory.
    if (!self)
        co_return;
    const QVariantList args = reply.arguments();
    const QStringList capabilities = args.isEmpty() ? QStringList() : args.first().toStringList();
    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));

    // A repeated setUp() reads the capabilities again but does not connect the signals a second
    // time.
    if (!m_listening) {
        const bool actions =
            m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(onActionInvoked(uint, QString)));
        const bool closes =
            m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                          SLOT(onClosed(uint, uint)));
        if (!actions || !closes)
            throw DesktopError(QStringLiteral("cannot listen to notification clicks: ") +
                               m_bus.lastError().message());
        m_listening = true;
    }
}

QCoro::Task<void> DBusNotifier::show(QString title, QString body, std::function<void()> onClick)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Text from other users (names in the title too) must never become markup. Servers that
    // render markup do not all keep to leaving the summary plain, so both go the same way.
    const QString shownTitle = m_bodyMarkup ? title.toHtmlEscaped() : title;
    // Without the capability the text goes out unchanged, as a server that shows plain text would
    // display the entities themselves.
    const QString shownBody = m_bodyMarkup ? body.toHtmlEscaped() : body;
    const QVariantMap hints{{QStringLiteral("suppress-sound"), true}};
    // Notify fixes the order and types of its arguments: id 0 asks for a new notification, the
    // actions are pairs of key and label, and a timeout of -1 leaves the duration to the server.
    message << QStringLiteral("Orvell") << uint(0) << QString() << shownTitle << shownBody
            << QStringList{kDefaultAction, QStringLiteral("Открыть")} << hints << int(-1);

    QPointer<DBusNotifier> self(this);
    const QDBusMessage reply = co_await call(std::move(message));
    if (!self)
        co_return;
    const QVariantList args = reply.arguments();
    if (args.isEmpty())
        throw DesktopError(QStringLiteral("the notification service gave no id"));
    const uint id = args.first().toUInt();
    // The id is known only after the reply. Empty callbacks are not stored, so openCount() leaves
    // out notifications without one.
    if (onClick)
        m_onClick.insert(id, std::move(onClick));
}

void DBusNotifier::onActionInvoked(uint id, const QString &action)
{
    if (action != kDefaultAction)
        return;
    // The service closes it after the click; run the callback once.
    auto onClick = m_onClick.take(id);
    // An id that is not in the table yields an empty function, and calling that would throw.
    if (onClick)
        onClick();
}

void DBusNotifier::onClosed(uint id, uint /*reason*/)
{
    m_onClick.remove(id);
}

} // namespace orvell::platform
