#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace orvell::test {

// Two plain listeners on loopback, two origins: `redirecting` answers every request with a
// redirect to the same path on `elsewhere`, which keeps every byte it is sent and answers an
// empty 200 (enough for a client that follows to finish).
class CrossOriginRedirect : public QObject {
public:
    CrossOriginRedirect()
    {
        elsewhere.listen(QHostAddress::LocalHost);
        redirecting.listen(QHostAddress::LocalHost);
        connect(&redirecting, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = redirecting.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                if (socket->property("answered").toBool())
                    return; // the rest of a request body
                socket->setProperty("answered", true);
                const QByteArray path = request.mid(request.indexOf(' ') + 1).split(' ').value(0);
                socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                              QByteArray::number(elsewhere.serverPort()) + path +
                              "\r\nContent-Length: 0\r\n\r\n");
                ++redirects;
            });
        });
        connect(&elsewhere, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = elsewhere.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                if (!socket->property("answered").toBool() && received.contains("\r\n\r\n")) {
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
                }
            });
        });
    }

    QString base() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(redirecting.serverPort());
    }
    bool sawAuthorization() const { return received.toLower().contains("authorization"); }

    QTcpServer redirecting;
    QTcpServer elsewhere;
    QByteArray received;
    int redirects = 0;
};

} // namespace orvell::test
