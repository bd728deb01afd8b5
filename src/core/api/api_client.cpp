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

// Aborts a reply whose response (status line and headers) has not begun within the limit.
// QNetworkRequest's own transfer timeout restarts on every byte, so it cannot say this.
class ResponseDeadline {
public:
    ResponseDeadline(QNetworkReply *reply, std::chrono::milliseconds limit)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, reply, [this, reply] {
            m_fired = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, &QTimer::stop);
        QObject::connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        m_timer.start(limit);
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

// Errors of the connection itself, as opposed to an HTTP status the service answered with.
// (Qt also files a plain HTTP 400 under "protocol" errors, so only the real ones count.)
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = error;
    return (code >= 1 && code < 200) || error == QNetworkReply::ProtocolFailure ||
           error == QNetworkReply::ProtocolUnknownError;
}

bool hasStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    ReplyPtr reply(m_http->sendCustomRequest(request, method, payload));
    ResponseDeadline deadline(reply.get(), m_responseTimeout);
    const TlsWatch tls(reply.get());
    co_await reply.get();

    if (!hasStatus(*reply) || isTransportError(reply->error()))
        throwTransport(*reply, deadline.fired(), tls);
    const int status = statusOf(*reply);
    const QJsonValue json = decodeJsonBody(reply->readAll());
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

QCoro::Task<QJsonObject> ApiClient::uploadRaw(QString fileName, QIODevice *stream, qint64 length,
                                              UploadCancelPtr cancel, ProgressFn onProgress,
                                              QString purpose)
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
    part.setBodyDevice(stream);
    multipart->append(part);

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

    if (onProgress) {
        connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                [onProgress](qint64 sent, qint64 total) {
                    if (total > 0)
                        onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0));
                });
    }
    if (cancel) {
        cancel->setAbort([target = QPointer<QNetworkReply>(reply.get())] {
            if (target)
                target->abort();
        });
    }
    ResponseDeadline deadline(reply.get(), m_uploadTimeout);
    co_await reply.get();
    if (cancel)
        cancel->clearAbort();

    if (!hasStatus(*reply) || isTransportError(reply->error())) {
        qCDebug(lcApi) << "upload failed:" << reply->error() << "timed out:" << deadline.fired();
        if (deadline.fired())
            throw ApiException(0, kUploadTimedOut);
        if (cancel && cancel->cancelled())
            throw UploadCancelled();
        throw ApiException(0, kNoConnection);
    }
    const int status = statusOf(*reply);
    const QJsonValue json = decodeJsonBody(reply->readAll());
    if (status >= 400) {
        const QJsonValue message = json.toObject().value(QLatin1String("message"));
        throw ApiException(status, message.isString() ? message.toString() : kUploadRefused);
    }
    co_return json.toObject();
}

QCoro::Task<QByteArray> ApiClient::download(QString fileId)
{
    const QUrl url = fileUrl(fileId);
    if (url.isEmpty())
        throw ApiException(0, kDownloadRefused);
    ReplyPtr reply(m_http->get(fileRequest(url)));
    co_await reply.get();
    if (!hasStatus(*reply) || isTransportError(reply->error()))
        throw ApiException(0, kNoConnection);
    const int status = statusOf(*reply);
    if (status != 200)
        throw ApiException(status, kDownloadRefused);
    co_return reply->readAll();
}

QCoro::Task<void> ApiClient::downloadTo(QString fileId, QString targetPath, ProgressFn onProgress)
{
    const QUrl url = fileUrl(fileId);
    if (url.isEmpty())
        throw ApiException(0, kDownloadRefused);

    const QString partPath = targetPath + QStringLiteral(".part");
    QFile part(partPath);
    bool copying = false; // a 200 arrived and the body is being written
    bool writeFailed = false;
    qint64 written = 0;
    qint64 total = 0;

    ReplyPtr reply(m_http->get(fileRequest(url)));
    QNetworkReply *raw = reply.get();
    const auto drain = [&] {
        if (writeFailed)
            return;
        if (statusOf(*raw) != 200) {
            raw->readAll(); // read and discard an error body
            return;
        }
        if (!copying) {
            copying = true;
            total = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                writeFailed = true;
                raw->abort();
                return;
            }
        }
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty())
            return;
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
            return;
        }
        written += chunk.size();
        if (total > 0 && onProgress)
            onProgress(std::clamp(double(written) / double(total), 0.0, 1.0));
    };
    const QMetaObject::Connection reading = connect(raw, &QNetworkReply::readyRead, raw, drain);
    co_await raw;
    disconnect(reading);

    const auto giveUp = [&](const QString &message, int status = 0) {
        part.close();
        QFile::remove(partPath); // a failure to delete is not worth more than the first error
        throw ApiException(status, message);
    };
    if (!hasStatus(*raw) || (isTransportError(raw->error()) && !copying))
        giveUp(kNoConnection);
    const int status = statusOf(*raw);
    if (status != 200)
        giveUp(kDownloadRefused, status);
    if (isTransportError(raw->error()))
        giveUp(kDownloadBroken);
    drain();
    // The body ended early without the connection reporting it, or a write failed.
    if (writeFailed || !part.isOpen() || (total > 0 && written != total) || !part.flush())
        giveUp(kDownloadBroken);
    part.close();

    // One rename over the target: readers see the old file or the new one, never a mix.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(partPath.toStdU16String()),
                            std::filesystem::path(targetPath.toStdU16String()), error);
    if (error)
        giveUp(kDownloadBroken);
}

} // namespace orvell
