#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QWebSocket;

namespace orvell {

// One connection attempt of the event socket. A new object is made for every attempt, so that an
// abandoned one can be told apart from the current one by identity.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void open(const QUrl &url) = 0;
    virtual void close() = 0;
    virtual void sendText(const QString &text) = 0;

signals:
    void connected();
    void disconnected();
    // `reason` must never contain the address: it carries the session token.
    void failed(const QString &reason);
    void textFrame(const QString &text);
    void binaryFrame(const QByteArray &data);
};

// The real socket.
class QtRealtimeSocket : public RealtimeSocket {
    Q_OBJECT
public:
    explicit QtRealtimeSocket(QObject *parent = nullptr);

    void open(const QUrl &url) override;
    void close() override;
    void sendText(const QString &text) override;

private:
    QWebSocket *m_socket;
};

} // namespace orvell
