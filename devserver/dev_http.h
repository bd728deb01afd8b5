#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <optional>
#include <vector>

namespace devserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers;
};

HttpReply jsonReply(const QJsonValue &value, int status = 200);
HttpReply emptyReply(int status = 204);
HttpReply errorReply(int status, const QString &message, const QString &code = {});

// Thrown by handlers; the server turns it into a refusal with a Russian "message".
struct HttpError {
    int status;
    QString message;
    QString code;
};

struct Call {
    QByteArray method;
    QString rawPath; // as received, still percent-encoded
    QUrlQuery query; // values still percent-encoded; use queryValue()
    HeaderList headers;
    QByteArray body;
    QStringList args;  // placeholder segments, percent-decoded
    qint64 userId = 0; // the signed-in caller; 0 on public routes

    // Placeholder `i` as a record id; anything but a positive decimal is an unknown record.
    qint64 id(int i) const;
    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    // The body as a JSON object; a refusal when it is anything else.
    QJsonObject object() const;
    QByteArray header(const QByteArray &name) const;
};

using Handler = std::function<HttpReply(Call &)>;

struct MultipartPart {
    QByteArray name;  // the form field
    QString filename; // empty when the part is not a file
    QByteArray contentType;
    QByteArray body;
};

// Splits a multipart/form-data body; nullopt when the type has no boundary or the body is
// not well formed (no closing delimiter, a part without its blank line).
std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body,
                                                   const QByteArray &contentType);

// Routes are written as "/api/guilds/{}/channels": each "{}" matches one path segment.
class Router {
public:
    enum class Access { Public, SignedIn };

    void add(const QByteArray &method, const QString &pattern, Handler handler,
             Access access = Access::SignedIn);

    struct Match {
        const Handler *handler = nullptr;
        Access access = Access::SignedIn;
        QStringList args;
    };
    // `encodedPath` is the path as it came over the wire.
    std::optional<Match> match(const QByteArray &method, const QString &encodedPath) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
        Access access;
    };
    std::vector<Route> m_routes;
};

} // namespace devserver
