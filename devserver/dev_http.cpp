/*
 * Builds the service's HTTP replies and takes requests apart: path ids, query values, JSON bodies
 * and multipart forms. Router keeps its routes in the order they were added; match() picks one and
 * returns the decoded placeholder segments, which Call::id() later reads from args as record ids.
 * Input that Call cannot use ends in a thrown HttpError, while parseMultipart() and match() return
 * nullopt and leave the refusal to their caller.
 */
#include "dev_http.h"

#include <QJsonArray>
#include <QUrl>

namespace devserver {

HttpReply jsonReply(const QJsonValue &value, int status)
{
    HttpReply reply;
    reply.status = status;
    // QJsonDocument holds only an object or an array at its top, so a bare value is wrapped in an
    // array and the brackets are cut off again: 5 becomes [5], then 5. Null and undefined leave
    // the body empty.
    if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isNull() && !value.isUndefined())
        reply.body =
            QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

HttpReply emptyReply(int status)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

HttpReply errorReply(int status, const QString &message, const QString &code)
{
    QJsonObject body{{"message", message}};
    if (!code.isEmpty())
        body.insert("error", code);
    return jsonReply(body, status);
}

qint64 Call::id(int i) const
{
    const QString text = args.value(i);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong() accepts a leading plus, so that is refused separately. A missing argument reads
    // as an empty string, fails the conversion and ends in the same 404.
    if (!ok || value <= 0 || text.startsWith(u'+'))
        throw HttpError{404, QStringLiteral("Не найдено"), {}};
    return value;
}

QString Call::queryValue(const QString &key) const
{
    // A missing key gives an empty string, just like a key without a value; hasQuery() tells the
    // two apart.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QJsonObject Call::object() const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error as well, so a handler whose body is optional must not call
    // this.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw HttpError{400, QStringLiteral("Некорректный запрос"), {}};
    return doc.object();
}

QByteArray Call::header(const QByteArray &name) const
{
    // When a header is repeated, the first one wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// Splits "a; b=\"c;d\"; e" at the semicolons that are not inside quotes.
QList<QByteArray> splitParameters(const QByteArray &value)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Both characters of an escape are kept, so an escaped quote does not end the quoted
        // stretch; unquote() drops the backslash later.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += c;
            current += value[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current.trimmed();
    return parts;
}

QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return value;
    QByteArray plain;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash just before the closing quote has nothing to escape and is kept as it is.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        plain += value[i];
    }
    return plain;
}

// The parameter of a header value ("boundary", "name"), unquoted; null when absent.
QByteArray headerParameter(const QByteArray &value, const QByteArray &key)
{
    const QList<QByteArray> parts = splitParameters(value);
    // Part 0 is the header's main value, such as "form-data", so the search starts after it.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        if (eq > 0 && parts[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return unquote(parts[i].mid(eq + 1));
    }
    return {};
}

} // namespace

std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body,
                                                   const QByteArray &contentType)
{
    const QList<QByteArray> typeParts = splitParameters(contentType);
    if (typeParts.isEmpty() ||
        typeParts.first().compare("multipart/form-data", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;

    const QByteArray delimiter = "--" + boundary;
    const QByteArray inner = "\r\n" + delimiter;
    // The first delimiter opens the body or follows a preamble line.
    qsizetype pos = 0;
    if (body.startsWith(delimiter)) {
        pos = delimiter.size();
    } else {
        pos = body.indexOf(inner);
        if (pos < 0)
            return std::nullopt;
        pos += inner.size();
    }

    QList<MultipartPart> parts;
    // Each round starts with pos just after a delimiter. With boundary X and the body "--X\r\nA:
    // b\r\n\r\nhi\r\n--X--", pos goes from 3 to 5, headersEnd is 11, contentStart 13 and next 15,
    // so the part is "hi"; pos then becomes 20, where "--" ends the loop.
    for (;;) {
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter; an epilogue is ignored
        // Transport padding may follow a delimiter before its line break.
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;

        qsizetype headersEnd;
        if (body.mid(pos, 2) == "\r\n") {
            headersEnd = pos; // a part without headers
        } else {
            headersEnd = body.indexOf("\r\n\r\n", pos);
            if (headersEnd < 0)
                return std::nullopt;
            // Keeps the last header's line break inside the headers, so that in both branches
            // exactly the two bytes of the blank line lie between headersEnd and the content.
            headersEnd += 2;
        }
        const qsizetype contentStart = headersEnd + 2;
        const qsizetype next = body.indexOf(inner, contentStart);
        if (next < 0)
            return std::nullopt;

        MultipartPart part;
        const QList<QByteArray> lines = body.mid(pos, headersEnd - pos).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray key = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key.compare("content-type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            } else if (key.compare("content-disposition", Qt::CaseInsensitive) == 0) {
                part.name = headerParameter(value, "name");
                const QByteArray extended = headerParameter(value, "filename*");
                // The extended form wins over the plain filename, but only as UTF-8 with an empty
                // language tag: "utf-8''a%20b.txt" gives "a b.txt". Anything else falls back to
                // "filename".
                if (extended.toLower().startsWith("utf-8''"))
                    part.filename = QString::fromUtf8(QByteArray::fromPercentEncoding(
                        extended.mid(qsizetype(sizeof("utf-8''")) - 1)));
                else
                    part.filename = QString::fromUtf8(headerParameter(value, "filename"));
            }
        }
        part.body = body.mid(contentStart, next - contentStart);
        parts << part;
        pos = next + inner.size();
    }
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler, Access access)
{
    m_routes.push_back({method, pattern.split(u'/'), std::move(handler), access});
}

std::optional<Router::Match> Router::match(const QByteArray &method,
                                           const QString &encodedPath) const
{
    // The path is split before it is decoded, so an encoded slash (%2F) stays inside its segment.
    // A trailing slash adds an empty segment and so changes the count.
    const QStringList parts = encodedPath.split(u'/');
    for (const Route &route : m_routes) {
        if (route.method != method || route.segments.size() != parts.size())
            continue;
        QStringList args;
        bool same = true;
        for (qsizetype i = 0; i < parts.size() && same; ++i) {
            if (route.segments[i] == QLatin1String("{}")) {
                if (parts[i].isEmpty())
                    same = false;
                else
                    args << QUrl::fromPercentEncoding(parts[i].toUtf8());
            } else {
                same = route.segments[i] == parts[i];
            }
        }
        // The first fitting route wins, so the order of add() calls matters where patterns
        // overlap. The handler pointer leads into m_routes, and a later add() may move the routes
        // and leave it dangling.
        if (same)
            return Match{&route.handler, route.access, args};
    }
    return std::nullopt;
}

} // namespace devserver
