#include "dev_gate.h"

#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace devserver {

namespace {

// How long a refused client may keep sending before the connection is cut: closing at once
// would reset the connection under a client still uploading, and it would never read the answer.
constexpr int kDrainMs = 5000;

QByteArray reasonPhrase(int status)
{
    const char *key = QMetaEnum::fromType<QHttpServerResponder::StatusCode>().valueToKey(status);
    return key ? QByteArray(key) : QByteArray("Status");
}

std::optional<RequestHead> parseHead(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    RequestHead head{requestLine[0], requestLine[1], {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            head.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return head;
}

} // namespace

QByteArray RequestHead::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Where one connection's byte stream stands. The HTTP layer reads from the same socket, so the
// bytes still unread after its turn (the start of a pipelined request) were scanned already.
struct RequestGate::Watch {
    QByteArray head;     // the head so far
    qint64 bodyLeft = 0; // body bytes still to pass
    qint64 scanned = 0;  // unread bytes at the front of the socket that were scanned
    qint64 unreadBefore = 0;
    // A refused request behind others still unanswered: the refusal waits until the HTTP layer
    // has read this many more bytes, the ones of the requests before it.
    std::optional<HttpReply> refusal;
    qint64 refuseAfter = 0;
};

RequestGate::RequestGate(Check check, QObject *parent)
    : QTcpServer(parent)
    , m_check(std::move(check))
{}

void RequestGate::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto watch = std::make_shared<Watch>();
    // Connected before the HTTP layer gets the socket, so that this runs ahead of its reads.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, watch] { scan(socket, *watch); });
    addPendingConnection(socket);
    // The HTTP layer took the socket during that call; this runs after its reads.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, watch] {
        const qint64 unread = socket->bytesAvailable();
        if (watch->refusal) {
            watch->refuseAfter -= watch->unreadBefore - unread;
            if (watch->refuseAfter <= 0)
                refuse(socket, *watch->refusal);
            return;
        }
        watch->scanned = unread;
    });
}

void RequestGate::scan(QTcpSocket *socket, Watch &watch)
{
    const qint64 available = socket->bytesAvailable();
    watch.unreadBefore = available;
    if (watch.refusal)
        return;
    const qint64 scannedBefore = watch.scanned;
    QByteArray fresh =
        available > scannedBefore ? socket->peek(available).mid(scannedBefore) : QByteArray();
    watch.scanned = available;
    // `start`: where the refused request begins among the unread bytes.
    const auto refuseFrom = [&](qint64 start, const HttpReply &reply) {
        if (start <= 0)
            return refuse(socket, reply);
        watch.refusal = reply;
        watch.refuseAfter = start;
    };
    qsizetype pos = 0;
    while (pos < fresh.size()) {
        if (watch.bodyLeft > 0) {
            const qint64 step = std::min<qint64>(watch.bodyLeft, fresh.size() - pos);
            watch.bodyLeft -= step;
            pos += step;
            continue;
        }
        // Line breaks between requests are skipped, as the HTTP layer does.
        if (watch.head.isEmpty() && (fresh[pos] == '\r' || fresh[pos] == '\n')) {
            ++pos;
            continue;
        }
        const qsizetype before = watch.head.size();
        watch.head += fresh.mid(pos);
        qsizetype end = watch.head.indexOf("\r\n\r\n");
        qsizetype endLength = 4;
        const qsizetype bare = watch.head.indexOf("\n\n");
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            endLength = 2;
        }
        if (end < 0) {
            if (watch.head.size() > kMaxHeadBytes)
                return refuseFrom(scannedBefore + pos - before,
                                  errorReply(431, QStringLiteral("Слишком длинный запрос")));
            return;
        }
        pos += end + endLength - before;
        const qint64 start = scannedBefore + pos - (end + endLength);
        const auto head = parseHead(watch.head.left(end));
        watch.head.clear();
        if (!head)
            return; // the HTTP layer answers that one
        const QByteArray length = head->header("content-length");
        bool ok = length.isEmpty();
        const qint64 bodyLength = ok ? 0 : length.toLongLong(&ok);
        if (!head->header("transfer-encoding").isEmpty())
            return refuseFrom(start, errorReply(411, QStringLiteral("Нужна длина запроса")));
        if (!ok || bodyLength < 0)
            return refuseFrom(start, errorReply(400, QStringLiteral("Некорректный запрос")));
        if (const auto refusal = m_check(*head))
            return refuseFrom(start, *refusal);
        watch.bodyLeft = bodyLength;
    }
}

void RequestGate::refuse(QTcpSocket *socket, const HttpReply &reply)
{
    // From now on the HTTP layer hears nothing of this connection; what it holds of the request
    // is let go.
    disconnect(socket, &QTcpSocket::readyRead, parent(), nullptr);
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->readAll();
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->readAll(); }); // never kept

    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        answer += "Content-Type: " + reply.contentType + "\r\n";
    answer += "Connection: close\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
              "\r\n\r\n" + reply.body;
    socket->write(answer);
    QTimer::singleShot(kDrainMs, socket, [socket] { socket->disconnectFromHost(); });
}

QTcpSocket *RequestGate::connectionFrom(const QHostAddress &address, quint16 port) const
{
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        if (socket->peerPort() == port && socket->peerAddress().isEqual(address))
            return socket;
    }
    return nullptr;
}

} // namespace devserver
