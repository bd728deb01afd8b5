#include "api/api_client.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <memory>

namespace orvell {

Q_LOGGING_CATEGORY(lcApi, "orvell.api")

namespace {

const QString kNoResponse = QStringLiteral("Сервер не отвечает. Проверьте подключение.");
const QString kNoConnection = QStringLiteral("Нет соединения с сервером");
const QString kTlsFailed = QStringLiteral("Ошибка защищённого соединения");
const QString kUploadTooLarge = QStringLiteral("Файл больше 500 МБ");
const QString kUploadTimedOut = QStringLiteral("Загрузка не завершилась вовремя");
const QString kUploadRefused = QStringLiteral("Не удалось загрузить файл");
const QString kDownloadRefused = QStringLiteral("Не удалось скачать файл");
const QString kDownloadBroken = QStringLiteral("Загрузка файла прервалась");

struct LaterDeleter {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;

bool hasStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Watches one reply for the task that awaits it: the response must begin in time (QNetworkRequest's
// own transfer timeout restarts on every byte, so it cannot say this), the body must keep moving,
// and a body taken into memory may not pass its cap. The body is taken as it arrives, so Qt
// never holds more than one read buffer of it. Whatever stopped the reply is remembered for the
// task's error.
class ReplyWatch {
public:
    enum class Stop { None, NoResponse, Stalled, TooLarge };
    struct Limits {
        std::chrono::milliseconds begin;
        std::chrono::milliseconds idle;
        qint64 maxBytes = -1;        // < 0: no cap (the body goes to a sink)
        const char *what = "answer"; // names the body in the log line of a refusal
    };
    // Takes each chunk of a 200 answer; returns false to stop the transfer.
    using Sink = std::function<bool(const QByteArray &chunk)>;

    ReplyWatch(QNetworkReply *reply, Limits limits, Sink sink = {})
        : m_reply(reply)
        , m_limits(limits)
        , m_sink(std::move(sink))
    {
        reply->setReadBufferSize(kReadBuffer);
        m_begin.setSingleShot(true);
        m_idle.setSingleShot(true);
        QObject::connect(&m_begin, &QTimer::timeout, &m_context,
                         [this] { stop(Stop::NoResponse); });
        QObject::connect(&m_idle, &QTimer::timeout, &m_context, [this] { stop(Stop::Stalled); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] { begun(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { take(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] {
            m_begin.stop();
            m_idle.stop();
        });
        m_begin.start(limits.begin);
    }

    Stop stopped() const { return m_stop; }
    bool timedOut() const { return m_stop == Stop::NoResponse || m_stop == Stop::Stalled; }

    // Once the reply has finished, before stopped() is asked: the body, with whatever was still
    // waiting.
    QByteArray takeBody()
    {
        take();
        return std::move(m_body);
    }

    // Progress of the request body. The callback dies with the watch, so it is never called
    // after the task has ended.
    void onUploadProgress(ProgressFn onProgress)
    {
        QObject::connect(m_reply, &QNetworkReply::uploadProgress, &m_context,
                         [onProgress = std::move(onProgress)](qint64 sent, qint64 total) {
                             if (total > 0)
                                 onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0));
                         });
    }

private:
    static constexpr qint64 kReadBuffer = 256 * 1024;

    void stop(Stop why)
    {
        // A body may still pass its cap while the rest is taken after the end.
        if (m_stop != Stop::None || (why != Stop::TooLarge && m_reply->isFinished()))
            return;
        m_stop = why;
        if (why == Stop::TooLarge)
            qCWarning(lcApi) << m_limits.what << "refused: larger than the limit of"
                             << m_limits.maxBytes << "bytes";
        if (!m_reply->isFinished())
            m_reply->abort();
    }

    void begun()
    {
        m_begin.stop();
        if (m_limits.idle.count() > 0)
            m_idle.start(m_limits.idle);
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (m_limits.maxBytes >= 0 && announced > m_limits.maxBytes)
            stop(Stop::TooLarge);
    }

    void take()
    {
        if (m_stop != Stop::None)
            return;
        if (m_idle.isActive())
            m_idle.start(m_limits.idle);
        if (!m_reply->isOpen())
            return; // aborted: nothing more to take
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        m_received += chunk.size();
        if (m_limits.maxBytes >= 0 && m_received > m_limits.maxBytes) {
            stop(Stop::TooLarge);
            return;
        }
        if (m_sink && statusOf(*m_reply) == 200) {
            if (!m_sink(chunk))
                m_reply->abort();
            return;
        }
        if (!m_sink)
            m_body += chunk;
        // An error answer on the way to a sink is read and dropped.
    }

    QNetworkReply *m_reply;
    Limits m_limits;
    Sink m_sink;
    QObject m_context; // every connection ends with the watch
    QTimer m_begin;
    QTimer m_idle;
    Stop m_stop = Stop::None;
    qint64 m_received = 0;
    QByteArray m_body;
};

// Errors of the connection itself, as opposed to an HTTP status the service answered with.
// (Qt also files a plain HTTP 400 under "protocol" errors, so only the real ones count.)
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code >= 1 && code < 200) || error == QNetworkReply::ProtocolFailure ||
           error == QNetworkReply::ProtocolUnknownError;
}

// Watches whether a secure connection was ever set up for the reply.
class TlsWatch {
public:
    explicit TlsWatch(QNetworkReply *reply)
        : m_secure(reply->url().scheme() == QLatin1String("https"))
    {
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [this] { m_encrypted = true; });
    }
    // A peer that is reached but never completes the handshake (a plain-text server behind an
    // https address hangs up on the greeting) fails the handshake, not the connection.
    bool handshakeFailed(QNetworkReply::NetworkError error) const
    {
        if (error == QNetworkReply::SslHandshakeFailedError)
            return true;
        if (!m_secure || m_encrypted)
            return false;
        switch (error) {
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProtocolFailure:
            return true;
        default:
            return false;
        }
    }

private:
    bool m_secure;
    bool m_encrypted = false;
};

[[noreturn]] void throwTransport(const QNetworkReply &reply, bool timedOut, const TlsWatch &tls)
{
    // The error's enum name only: Qt's error text quotes the address.
    qCDebug(lcApi) << "request failed:" << reply.error() << "timed out:" << timedOut;
    if (timedOut)
        throw ApiException(0, kNoResponse);
    if (tls.handshakeFailed(reply.error()))
        throw ApiException(0, kTlsFailed);
    throw ApiException(0, kNoConnection);
}

QByteArray encodeJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: encode it inside a list and take the list's brackets off again.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

QByteArray encodeQuery(const QueryItems &query)
{
    QByteArray encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

ApiException tooLarge()
{
    return ApiException(0, QStringLiteral("Ответ сервера слишком большой"),
                        QStringLiteral("too_large"));
}

// Holds an upload's share of its body stream for as long as the multipart (its parent) lives.
class StreamShare : public QObject {
public:
    StreamShare(std::shared_ptr<QIODevice> stream, QObject *parent)
        : QObject(parent)
        , m_stream(std::move(stream))
    {}

private:
    std::shared_ptr<QIODevice> m_stream;
};

// A download's part file: a name of its own beside the target, so that two downloads of one
// file (two instances sharing a folder) never write into each other's; removed unless kept.
struct PartFile {
    explicit PartFile(QString target)
        : target(std::move(target))
    {}
    ~PartFile()
    {
        if (kept || !created)
            return;
        file.close();
        file.remove(); // a failure to delete is not worth more than the first error
    }
    bool open()
    {
        // NewOnly: a name that exists already belongs to someone else.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
            file.setFileName(target + u'.' + suffix + QStringLiteral(".part"));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return created = true;
        }
        return false;
    }

    QString target;
    QFile file;
    bool created = false;
    bool kept = false;
};

// Qt leaves a custom verb's answer out of its read-buffer flow control (a PATCH answer can pile
// up between two reads), so the verbs it knows go through their own calls.
QNetworkReply *startRequest(QNetworkAccessManager &http, const QNetworkRequest &request,
                            const QByteArray &method, const QByteArray &payload)
{
    if (method == "GET" && payload.isEmpty())
        return http.get(request);
    if (method == "POST")
        return http.post(request, payload);
    if (method == "PUT")
        return http.put(request, payload);
    if (method == "DELETE" && payload.isEmpty())
        return http.deleteResource(request);
    return http.sendCustomRequest(request, method, payload);
}

// The file name goes inside a quoted header parameter: keep it from ending the quotes or the
// header line.
QByteArray dispositionFileName(const QString &fileName)
{
    QByteArray name = fileName.toUtf8();
    name.replace('%', "%25").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return name;
}

} // namespace

QJsonValue decodeJsonBody(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // Wrapping in a list lets the document parser take any top-level value, scalars included.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

ApiClient::ApiClient(QObject *parent)
    : QObject(parent)
    , m_http(new QNetworkAccessManager(this))
{
    // Requests carry the session token: never let a redirect take it to another origin.
    m_http->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiClient::~ApiClient()
{
    // Requests still running finish now, as failures, so that whoever awaits them resumes and
    // ends instead of waiting forever on a reply that is about to be deleted.
    const auto pending = m_http->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : pending)
        reply->abort();
}

void ApiClient::setBaseUrl(const QString &baseUrl)
{
    QString url = baseUrl.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    m_baseUrl = url;
}

QUrl ApiClient::uri(const QString &path, const std::optional<QueryItems> &query) const
{
    QUrl url(m_baseUrl + path, QUrl::TolerantMode);
    if (query)
        url.setQuery(QString::fromLatin1(encodeQuery(*query)), QUrl::StrictMode);
    return url;
}

HeaderItems ApiClient::authHeaders() const
{
    if (!m_token)
        return {};
    return {{QByteArrayLiteral("authorization"), "Bearer " + m_token->toUtf8()}};
}

bool ApiClient::isFileId(const QString &fileId)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(fileId).hasMatch();
}

QUrl ApiClient::fileUrl(const QString &fileId, std::optional<int> width, bool poster) const
{
    if (!isFileId(fileId))
        return {};
    if (poster)
        return uri(QStringLiteral("/api/files/") + fileId, QueryItems{{"poster", "1"}});
    if (width)
        return uri(QStringLiteral("/api/files/") + fileId,
                   QueryItems{{"w", QString::number(*width)}});
    return uri(QStringLiteral("/api/files/") + fileId);
}

QUrl ApiClient::wsUri() const
{
    const QUrl base(m_baseUrl);
    QUrl url;
    url.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                          : QStringLiteral("ws"));
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(QStringLiteral("/ws"));
    url.setQuery(QString::fromLatin1(encodeQuery({{"token", m_token.value_or(QString())}})),
                 QUrl::StrictMode);
    return url;
}

QNetworkRequest ApiClient::fileRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    for (const auto &[key, value] : authHeaders())
        request.setRawHeader(key, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QNetworkRequest ApiClient::jsonRequest(const QUrl &url) const
{
    QNetworkRequest request = fileRequest(url);
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    return request;
}

QCoro::Task<QJsonValue> ApiClient::send(QByteArray method, QString path,
                                        std::optional<QJsonValue> body,
                                        std::optional<QueryItems> query)
{
    const QNetworkRequest request = jsonRequest(uri(path, query));
    const QByteArray payload = body ? encodeJson(*body) : QByteArray();
    ReplyPtr reply(startRequest(*m_http, request, method, payload));
    ReplyWatch watch(reply.get(), {m_responseTimeout, m_bodyIdleTimeout, m_limits.json});
    const TlsWatch tls(reply.get());
    co_await reply.get();

    const QByteArray answer = watch.takeBody();
    if (watch.stopped() == ReplyWatch::Stop::TooLarge)
        throw tooLarge();
    if (!hasStatus(*reply) || isTransportError(reply->error()))
        throwTransport(*reply, watch.timedOut(), tls);
    const int status = statusOf(*reply);
    const QJsonValue json = decodeJsonBody(answer);
    if (status < 400)
        co_return json;

    const QJsonObject object = json.toObject();
    const QJsonValue message = object.value(QLatin1String("message"));
    const QJsonValue error = object.value(QLatin1String("error"));
    throw ApiException(status,
                       message.isString() ? message.toString()
                                          : QStringLiteral("Ошибка сервера (%1)").arg(status),
                       error.isString() ? std::optional<QString>(error.toString()) : std::nullopt);
}

QCoro::Task<QJsonObject> ApiClient::uploadRaw(QString fileName, std::shared_ptr<QIODevice> stream,
                                              qint64 length, UploadCancelPtr cancel,
                                              ProgressFn onProgress, QString purpose)
{
    if (purpose == QLatin1String("message") && length > kMaxMessageUpload)
        throw ApiException(413, kUploadTooLarge, QStringLiteral("too_large"));
    if (cancel && cancel->cancelled())
        throw UploadCancelled();

    QNetworkRequest request = fileRequest(
        uri(QStringLiteral("/api/uploads"), QueryItems{{QStringLiteral("purpose"), purpose}}));
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"file\"; filename=\"" + dispositionFileName(fileName) + '"');
    part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    part.setBodyDevice(stream.get());
    multipart->append(part);
    // The network code may still read the body after this task has ended (a cancel breaks the
    // connection while a read is queued), so the stream lives as long as the multipart, which
    // lives as long as the reply.
    new StreamShare(std::move(stream), multipart);

    // A cancellable upload gets its own connection, so breaking it disturbs no other request.
    // The coroutine resumes inside the reply's own finished signal, so neither the reply nor
    // its client may be deleted on the spot: both go later, and the reply is no child of the
    // client (which would delete it with itself).
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> privateHttp;
    if (cancel) {
        privateHttp.reset(new QNetworkAccessManager);
        privateHttp->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkAccessManager *http = privateHttp ? privateHttp.get() : m_http;
    ReplyPtr reply(http->post(request, multipart));
    if (privateHttp)
        reply->setParent(nullptr);
    multipart->setParent(reply.get());

    // The idle limit starts with the answer: while the request body is on its way, Qt reports
    // it handed to the system, not delivered, so a slow link would look stalled for as long as
    // its send buffer takes to drain.
    ReplyWatch watch(reply.get(), {m_uploadTimeout, m_bodyIdleTimeout, m_limits.json});
    if (onProgress)
        watch.onUploadProgress(std::move(onProgress));
    if (cancel) {
        cancel->setAbort([target = QPointer<QNetworkReply>(reply.get())] {
            if (target)
                target->abort();
        });
    }
    co_await reply.get();
    if (cancel)
        cancel->clearAbort();

    const QByteArray answer = watch.takeBody();
    if (watch.stopped() == ReplyWatch::Stop::TooLarge)
        throw tooLarge();
    if (!hasStatus(*reply) || isTransportError(reply->error())) {
        qCDebug(lcApi) << "upload failed:" << reply->error() << "stopped:" << int(watch.stopped());
        if (watch.stopped() == ReplyWatch::Stop::NoResponse)
            throw ApiException(0, kUploadTimedOut);
        if (watch.stopped() == ReplyWatch::Stop::Stalled)
            throw ApiException(0, kNoResponse);
        if (cancel && cancel->cancelled())
            throw UploadCancelled();
        throw ApiException(0, kNoConnection);
    }
    const int status = statusOf(*reply);
    const QJsonValue json = decodeJsonBody(answer);
    if (status >= 400) {
        const QJsonValue message = json.toObject().value(QLatin1String("message"));
        throw ApiException(status, message.isString() ? message.toString() : kUploadRefused);
    }
    co_return json.toObject();
}

QCoro::Task<QByteArray> ApiClient::fetchFile(QUrl url, qint64 maxBytes, const char *what,
                                             UploadCancelPtr cancel)
{
    if (url.isEmpty())
        throw ApiException(0, kDownloadRefused);
    if (cancel && cancel->cancelled())
        throw UploadCancelled();
    ReplyPtr reply(m_http->get(fileRequest(url)));
    ReplyWatch watch(reply.get(), {m_responseTimeout, m_bodyIdleTimeout, maxBytes, what});
    const TlsWatch tls(reply.get());
    if (cancel) {
        cancel->setAbort([target = QPointer<QNetworkReply>(reply.get())] {
            if (target)
                target->abort();
        });
    }
    co_await reply.get();
    if (cancel)
        cancel->clearAbort();

    QByteArray body = watch.takeBody();
    if (watch.stopped() == ReplyWatch::Stop::TooLarge)
        throw tooLarge();
    if (cancel && cancel->cancelled())
        throw UploadCancelled();
    if (!hasStatus(*reply) || isTransportError(reply->error()))
        throwTransport(*reply, watch.timedOut(), tls);
    const int status = statusOf(*reply);
    if (status != 200)
        throw ApiException(status, kDownloadRefused);
    co_return body;
}

QCoro::Task<QByteArray> ApiClient::download(QString fileId)
{
    return fetchFile(fileUrl(fileId), m_limits.memoryDownload, "download", {});
}

QCoro::Task<QByteArray> ApiClient::fetchImage(QString fileId, std::optional<int> width,
                                              UploadCancelPtr cancel, bool poster)
{
    return fetchFile(fileUrl(fileId, width, poster), m_limits.image, "image", std::move(cancel));
}

QCoro::Task<void> ApiClient::downloadTo(QString fileId, QString targetPath, ProgressFn onProgress)
{
    const QUrl url = fileUrl(fileId);
    if (url.isEmpty())
        throw ApiException(0, kDownloadRefused);

    PartFile part(targetPath);
    bool copying = false; // a 200 arrived and the body is being written
    bool writeFailed = false;
    qint64 written = 0;
    qint64 total = 0;

    ReplyPtr reply(m_http->get(fileRequest(url)));
    QNetworkReply *raw = reply.get();
    const auto write = [&](const QByteArray &chunk) {
        if (!copying) {
            copying = true;
            total = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!part.open()) {
                writeFailed = true;
                return false;
            }
        }
        if (part.file.write(chunk) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        written += chunk.size();
        if (total > 0 && onProgress)
            onProgress(std::clamp(double(written) / double(total), 0.0, 1.0));
        return true;
    };
    ReplyWatch watch(raw, {m_responseTimeout, m_bodyIdleTimeout, -1, "download"}, write);
    const TlsWatch tls(raw);
    co_await raw;
    watch.takeBody(); // the rest, into the file

    // The part file goes with `part` on every failure below.
    if (watch.timedOut() || !hasStatus(*raw) || (isTransportError(raw->error()) && !copying))
        throwTransport(*raw, watch.timedOut(), tls);
    const int status = statusOf(*raw);
    if (status != 200)
        throw ApiException(status, kDownloadRefused);
    if (isTransportError(raw->error()))
        throw ApiException(0, kDownloadBroken);
    // The body ended early without the connection reporting it, or a write failed. An empty
    // file never saw a chunk: it is opened here.
    if (!copying && !part.open())
        writeFailed = true;
    if (writeFailed || (total > 0 && written != total) || !part.file.flush())
        throw ApiException(0, kDownloadBroken);
    part.file.close();

    // One rename over the target: readers see the old file or the new one, never a mix.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(part.file.fileName().toStdU16String()),
                            std::filesystem::path(targetPath.toStdU16String()), error);
    if (error)
        throw ApiException(0, kDownloadBroken);
    part.kept = true;
}

} // namespace orvell
