#pragma once

#include "dev_http.h"

#include <QHostAddress>
#include <QTcpServer>
#include <functional>
#include <optional>

class QTcpSocket;

namespace devserver {

// A request as far as its blank line: enough to refuse it before its body is read.
struct RequestHead {
    QByteArray method;
    QByteArray target; // as sent, query included
    HeaderList headers;

    QByteArray header(const QByteArray &name) const;
};

// The listening socket of the service. The HTTP layer on top of it reads every body whole into
// memory before any handler runs, so this looks at each request's head as it arrives, ahead of
// that layer, and refuses there what must not be read at all. A refused connection is answered,
// drained without buffering and closed; the HTTP layer never sees it again.
class RequestGate : public QTcpServer {
    Q_OBJECT
public:
    // nullopt lets the request through.
    using Check = std::function<std::optional<HttpReply>(const RequestHead &head)>;

    explicit RequestGate(Check check, QObject *parent = nullptr);

    // The connection from that peer, while it is open.
    QTcpSocket *connectionFrom(const QHostAddress &address, quint16 port) const;

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Watch;
    void scan(QTcpSocket *socket, Watch &watch);
    void refuse(QTcpSocket *socket, const HttpReply &reply);

    Check m_check;
};

} // namespace devserver
