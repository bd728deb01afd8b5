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
    // A control frame the peer answers with a pong; nothing happens when the socket is not open.
    virtual void ping() {}
    // After `disconnected`: the close code and reason, whether the service sent them or the
    // socket closed itself (1009 for a message over its size limits); 0 when none is known.
    virtual int closeCode() const { return 0; }
    virtual QString closeReason() const { return {}; }

signals:
    void connected();
    void disconnected();
    // `reason` must never contain the address: it carries the session token.
    void failed(const QString &reason);
    void textFrame(const QString &text);
    void binaryFrame(const QByteArray &data);
    void pong();
};

// The real socket.
class QtRealtimeSocket : public RealtimeSocket {
    Q_OBJECT
public:
    // The service's events are small; a peer that sends more than this is closed rather than
    // let it fill the memory (the socket's own default is 2 GiB).
    static constexpr quint64 kMaxMessageBytes = 16 * 1024 * 1024;
    static constexpr quint64 kMaxFrameBytes = 16 * 1024 * 1024;

    explicit QtRealtimeSocket(QObject *parent = nullptr)
        : QtRealtimeSocket(kMaxMessageBytes, kMaxFrameBytes, parent)
    {}
    QtRealtimeSocket(quint64 maxMessageBytes, quint64 maxFrameBytes, QObject *parent = nullptr);

    void open(const QUrl &url) override;
    void close() override;
    void sendText(const QString &text) override;
    void ping() override;
    int closeCode() const override;
    QString closeReason() const override;

private:
    QWebSocket *m_socket;
};

} // namespace orvell
