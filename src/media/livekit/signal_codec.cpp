#include "signal_codec.h"

#include <QLoggingCategory>
#include <QUrlQuery>
#include <algorithm>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <mutex>
#include <utility>
#include <vector>

namespace orvell::media::livekit {

namespace {

// Debug output is off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcSignal, "orvell.media.livekit", QtInfoMsg)

// protobuf explains a failed parse (a string field that is not UTF-8, say) on stderr, once per
// frame: a broken or hostile server could flood the terminal that way. The caller already gets
// the error, so the explanation is debug output of our own category.
void routeProtobufLog(google::protobuf::LogLevel, const char *file, int line,
                      const std::string &message)
{
    qCDebug(lcSignal) << "protobuf:" << message.c_str() << "at" << file << line;
}

void routeProtobufLogOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { google::protobuf::SetLogHandler(&routeProtobufLog); });
}

template <typename Message>
std::optional<QByteArray> encode(const Message &message, bool hasKind)
{
    if (!hasKind) {
        return std::nullopt;
    }
    const size_t size = message.ByteSizeLong();
    if (size > size_t(kMaxFrameBytes)) {
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!message.SerializeToArray(bytes.data(), int(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

template <typename Message>
Decoded<Message> decode(QByteArrayView frame)
{
    routeProtobufLogOnce();
    Decoded<Message> out;
    if (frame.isEmpty()) {
        out.error = DecodeError::EmptyFrame;
        return out;
    }
    if (frame.size() > kMaxFrameBytes) {
        out.error = DecodeError::FrameTooLarge;
        return out;
    }
    if (!out.message.ParseFromArray(frame.data(), int(frame.size()))) {
        out.message.Clear();
        out.error = DecodeError::Malformed;
        return out;
    }
    if (out.message.message_case() == Message::MESSAGE_NOT_SET) {
        // It parsed, so it holds at least one field, and none we know: keep the last one's
        // number, which is the kind the sender meant (a later field of a oneof wins).
        const auto &unknown = out.message.GetReflection()->GetUnknownFields(out.message);
        out.error = DecodeError::UnknownKind;
        out.unknownField =
            unknown.field_count() > 0 ? unknown.field(unknown.field_count() - 1).number() : 0;
    }
    return out;
}

QString wsScheme(const QString &scheme)
{
    if (scheme == u"ws" || scheme == u"http") {
        return QStringLiteral("ws");
    }
    if (scheme == u"wss" || scheme == u"https") {
        return QStringLiteral("wss");
    }
    return {};
}

} // namespace

std::optional<QByteArray> encodeRequest(const ::livekit::SignalRequest &request)
{
    return encode(request, request.message_case() != ::livekit::SignalRequest::MESSAGE_NOT_SET);
}

DecodedResponse decodeResponse(QByteArrayView frame)
{
    return decode<::livekit::SignalResponse>(frame);
}

std::optional<QByteArray> encodeResponse(const ::livekit::SignalResponse &response)
{
    return encode(response, response.message_case() != ::livekit::SignalResponse::MESSAGE_NOT_SET);
}

DecodedRequest decodeRequest(QByteArrayView frame)
{
    return decode<::livekit::SignalRequest>(frame);
}

QString describe(DecodeError error)
{
    switch (error) {
    case DecodeError::None:
        return QStringLiteral("no error");
    case DecodeError::EmptyFrame:
        return QStringLiteral("empty frame");
    case DecodeError::FrameTooLarge:
        return QStringLiteral("frame larger than %1 bytes").arg(kMaxFrameBytes);
    case DecodeError::Malformed:
        return QStringLiteral("malformed message");
    case DecodeError::UnknownKind:
        return QStringLiteral("message of an unknown kind");
    }
    return {};
}

QUrl joinUrl(const JoinParams &params)
{
    const QUrl &server = params.serverUrl;
    const QString scheme = wsScheme(server.scheme().toLower());
    if (!server.isValid() || scheme.isEmpty() || server.host().isEmpty()) {
        return {};
    }

    // The server reads the query the way HTML forms are read, where '+' stands for a space, and
    // QUrl leaves a literal '+' alone; so every value is percent-encoded by hand.
    std::vector<std::pair<QString, QString>> items;
    const auto set = [&items](const QString &key, const QString &value) {
        items.emplace_back(key, value);
    };
    set(QStringLiteral("access_token"), params.token);
    if (params.reconnect) {
        set(QStringLiteral("reconnect"), QStringLiteral("1"));
        if (!params.participantSid.isEmpty()) {
            set(QStringLiteral("sid"), params.participantSid);
        }
    }
    set(QStringLiteral("auto_subscribe"),
        params.autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    set(QStringLiteral("sdk"), QStringLiteral("cpp"));
    set(QStringLiteral("version"), params.clientVersion);
    set(QStringLiteral("protocol"), QString::number(kProtocolVersion));
    if (!params.deviceModel.isEmpty()) {
        set(QStringLiteral("device_model"), params.deviceModel);
    }
    if (!params.os.isEmpty()) {
        set(QStringLiteral("os"), params.os);
    }
    if (!params.osVersion.isEmpty()) {
        set(QStringLiteral("os_version"), params.osVersion);
    }
    if (params.adaptiveStream) {
        set(QStringLiteral("adaptive_stream"), QStringLiteral("1"));
    }
    if (params.reconnect && params.reconnectReason != ::livekit::RR_UNKNOWN) {
        set(QStringLiteral("reconnect_reason"), QString::number(int(params.reconnectReason)));
    }

    // Parameters already in the server URL (a deployment's routing key, say) are kept unless we
    // set the same one.
    QByteArray query;
    const auto append = [&query](const QString &key, const QString &value) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    };
    for (const auto &[key, value] : QUrlQuery(server).queryItems(QUrl::FullyDecoded)) {
        const bool ours = std::any_of(items.begin(), items.end(),
                                      [&key](const auto &item) { return item.first == key; });
        if (!ours) {
            append(key, value);
        }
    }
    for (const auto &[key, value] : items) {
        append(key, value);
    }

    QUrl url = server;
    url.setScheme(scheme);
    url.setFragment({});
    QString path = url.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    url.setPath(path + QStringLiteral("rtc"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace orvell::media::livekit
