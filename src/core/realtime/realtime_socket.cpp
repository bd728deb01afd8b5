/*
 * Adapts a QWebSocket to the RealtimeSocket interface, passing calls down and signals up. The web
 * socket is a child of the adapter and is destroyed with it. Listeners should be connected before
 * open(), since the outcome arrives only through signals.
 */
#include "realtime/realtime_socket.h"

#include <QMetaEnum>
#include <QWebSocket>

namespace orvell {

QtRealtimeSocket::QtRealtimeSocket(quint64 maxMessageBytes, quint64 maxFrameBytes, QObject *parent)
    : RealtimeSocket(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    // Set in the constructor, so the limits hold before any data can arrive.
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxFrameBytes);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeSocket::connected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeSocket::disconnected);
    // Only the error code is passed on: the error text may quote the address.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                const char *key =
                    QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
                // A code without an enumerator name is reported as its number.
                emit failed(key ? QString::fromLatin1(key) : QString::number(int(error)));
            });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textFrame);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RealtimeSocket::binaryFrame);
    connect(m_socket, &QWebSocket::pong, this, [this] { emit pong(); });
}

void QtRealtimeSocket::open(const QUrl &url)
{
    m_socket->open(url);
}

void QtRealtimeSocket::close()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    // Only an established connection can go through the closing handshake. In the remaining
    // states, such as a connection still being opened, the attempt is aborted at once.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close();
    else
        m_socket->abort();
}

void QtRealtimeSocket::sendText(const QString &text)
{
    m_socket->sendTextMessage(text);
}

void QtRealtimeSocket::ping()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->ping();
}

int QtRealtimeSocket::closeCode() const
{
    return m_socket->closeCode();
}

QString QtRealtimeSocket::closeReason() const
{
    return m_socket->closeReason();
}

} // namespace orvell
