// The session, bootstrap and catalogue calls of ApiClient: thin wrappers over send() that
// shape the request and decode the answer.
#include "api/api_client.h"
#include "api/api_decode.h"
#include "records/admin.h"
#include "records/attachment.h"
#include "records/channel.h"
#include "records/enums.h"
#include "records/guild.h"
#include "records/message.h"
#include "records/user.h"

#include <QBuffer>

namespace orvell {

namespace {

// `rest` is inserted as it stands, so it brings its own leading slash and must need no escaping:
// channelPath(7, "/ack") gives /api/channels/7/ack, and without `rest` the path ends at the id.
// Text that comes from the user goes through pathSegment() instead.
QString channelPath(qint64 channelId, const char *rest = "")
{
    return QStringLiteral("/api/channels/%1%2").arg(channelId).arg(QLatin1String(rest));
}

QString guildPath(qint64 guildId, const char *rest = "")
{
    return QStringLiteral("/api/guilds/%1%2").arg(guildId).arg(QLatin1String(rest));
}

QString messagePath(qint64 messageId, const char *rest = "")
{
    return QStringLiteral("/api/messages/%1%2").arg(messageId).arg(QLatin1String(rest));
}

// Shared by login() and registerAccount(), which answer in the same shape. The token is only
// handed back; neither call puts it on the client, so later requests carry it only once the caller
// has set it.
std::pair<QString, User> sessionAnswer(const QJsonValue &answer)
{
    const QJsonObject object = field::object(answer);
    return {field::text(object, "token"), field::record<User>(object, "user")};
}

} // namespace

// Escapes everything outside the unreserved characters, the slash included, so the text stays a
// single path segment: "a/b" becomes "a%2Fb". The escaped form is plain ASCII, which is why
// reading it as Latin-1 loses nothing.
QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// As in the other calls here, the arguments are taken by value: they live in the coroutine's
// frame, so the caller's own strings may go while the request is running. send() throws
// ApiException on a connection failure or a status of 400 and up, so the answer is decoded only
// after a success.
QCoro::Task<std::pair<QString, User>> ApiClient::login(QString username, QString password)
{
    const QJsonObject payload1{{"username", username}, {"password", password}};
    const QJsonValue answer = co_await send("POST", QStringLiteral("/api/auth/login"), payload1);
    co_return sessionAnswer(answer);
}

QCoro::Task<std::pair<QString, User>> ApiClient::registerAccount(QString username, QString password,
                                                                 QString displayName)
{
    const QJsonObject payload2{
        {"username", username}, {"password", password}, {"displayName", displayName}};
    const QJsonValue answer = co_await send("POST", QStringLiteral("/api/auth/register"), payload2);
    co_return sessionAnswer(answer);
}

QCoro::Task<User> ApiClient::me()
{
    co_return User::decode(co_await send("GET", QStringLiteral("/api/me")));
}

QCoro::Task<QList<Guild>> ApiClient::guilds()
{
    co_return decodeList<Guild>(co_await send("GET", QStringLiteral("/api/guilds")));
}

// Hands back the undecoded object, so the caller picks the parts it needs, unlike guilds(), which
// decodes its list into records.
QCoro::Task<QJsonObject> ApiClient::guild(qint64 guildId)
{
    co_return field::object(co_await send("GET", guildPath(guildId)));
}

QCoro::Task<QJsonObject> ApiClient::profile(qint64 userId)
{
    co_return field::object(co_await send("GET", QStringLiteral("/api/users/%1").arg(userId)));
}

QCoro::Task<QList<Channel>> ApiClient::dms()
{
    // Conversations are read with decodeConversation in place of the decoder decodeList would use
    // by default.
    co_return decodeList<Channel>(co_await send("GET", QStringLiteral("/api/dms")),
                                  &Channel::decodeConversation);
}

QCoro::Task<QList<Friend>> ApiClient::friends()
{
    co_return decodeList<Friend>(co_await send("GET", QStringLiteral("/api/friends")));
}

// Asks the same address as me() but keeps only the status text, with "online" standing in when the
// answer has none.
QCoro::Task<QString> ApiClient::myStatus()
{
    const QJsonValue answer = co_await send("GET", QStringLiteral("/api/me"));
    co_return field::textOr(field::object(answer), "status", QStringLiteral("online"));
}

QCoro::Task<Attachment> ApiClient::upload(QString fileName, QByteArray bytes, QString purpose,
                                          ProgressFn onProgress, UploadCancelPtr cancel)
{
    // Read before the bytes are moved into the buffer below; afterwards their size would no longer
    // be reliable.
    const qint64 length = bytes.size();
    auto buffer = std::make_shared<QBuffer>();
    // QBuffer ignores setData while it is open, so the data goes in first. The buffer must then be
    // open for reading before it can serve as the request's body.
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    co_return co_await uploadStream(std::move(fileName), std::move(buffer), length,
                                    std::move(cancel), std::move(onProgress), std::move(purpose));
}

// The stream must already be open and readable. `length` is not measured from it: uploadRaw()
// compares the given number with the size limit for the "message" purpose and refuses before
// sending anything, so a wrong length defeats that check. `cancel` and `onProgress` may both be
// empty; a cancelled upload ends in UploadCancelled.
QCoro::Task<Attachment> ApiClient::uploadStream(QString fileName, std::shared_ptr<QIODevice> stream,
                                                qint64 length, UploadCancelPtr cancel,
                                                ProgressFn onProgress, QString purpose)
{
    // The stream is copied, not moved, so this frame keeps its own share until the upload has
    // ended.
    const QJsonObject answer =
        co_await uploadRaw(std::move(fileName), stream, length, std::move(cancel),
                           std::move(onProgress), std::move(purpose));
    co_return Attachment::decode(answer);
}

QCoro::Task<QList<Message>> ApiClient::messages(qint64 channelId, std::optional<qint64> before)
{
    QueryItems query;
    query.append({QStringLiteral("limit"), QStringLiteral("50")});
    // Without `before` the item is left out altogether; with 900 the query reads
    // limit=50&before=900.
    if (before)
        query.append({QStringLiteral("before"), QString::number(*before)});
    // The empty body argument keeps the payload empty, which startRequest() needs to send this as
    // an ordinary GET.
    co_return decodeList<Message>(
        co_await send("GET", channelPath(channelId, "/messages"), std::nullopt, query));
}

// The answer is dropped, but a failure still reaches the caller as an exception, as with the other
// calls that return nothing.
QCoro::Task<void> ApiClient::ack(qint64 channelId, qint64 messageId)
{
    const QJsonObject payload3{{"messageId", messageId}};
    co_await send("POST", channelPath(channelId, "/ack"), payload3);
}

QCoro::Task<VoiceToken> ApiClient::voiceToken(qint64 channelId)
{
    const QJsonObject answer =
        field::object(co_await send("POST", channelPath(channelId, "/voice-token")));
    co_return VoiceToken{field::text(answer, "url"), field::text(answer, "token")};
}

QCoro::Task<QJsonObject> ApiClient::createGuild(QString name, QString templateName)
{
    const QJsonObject payload4{{"name", name}, {"template", templateName}};
    co_return field::object(co_await send("POST", QStringLiteral("/api/guilds"), payload4));
}

QCoro::Task<void> ApiClient::deleteGuild(qint64 guildId)
{
    co_await send("DELETE", guildPath(guildId));
}

QCoro::Task<void> ApiClient::leaveGuild(qint64 guildId)
{
    co_await send("POST", guildPath(guildId, "/leave"));
}

// Sends only what is to change: an empty optional leaves its key out, while an optional holding an
// empty string is still sent. With nothing set, the request goes out with an empty object.
QCoro::Task<void> ApiClient::updateGuild(qint64 guildId, std::optional<QString> name,
                                         std::optional<QString> iconId, bool clearIcon,
                                         std::optional<QString> welcomeMessage)
{
    QJsonObject body;
    if (name)
        body.insert("name", *name);
    // A new icon wins over `clearIcon`. Clearing needs an explicit null, {"iconId":null}, because
    // a missing key is how an untouched icon is expressed.
    if (iconId)
        body.insert("iconId", *iconId);
    else if (clearIcon)
        body.insert("iconId", QJsonValue::Null);
    if (welcomeMessage)
        body.insert("welcomeMessage", *welcomeMessage);
    co_await send("PATCH", guildPath(guildId), body);
}

// Each setting is sent only when given, so muting can be changed without restating the
// notification level, and the other way round.
QCoro::Task<void> ApiClient::guildSettings(qint64 guildId, std::optional<bool> muted,
                                           std::optional<NotifyLevel> notify)
{
    QJsonObject body;
    if (notify)
        body.insert("notify", notifyLevelName(*notify));
    if (muted)
        body.insert("muted", *muted);
    co_await send("PUT", guildPath(guildId, "/settings"), body);
}

// The decoded answer is passed on in whatever shape it came; an empty or unparsable body arrives
// as an undefined value, which the caller has to expect.
QCoro::Task<QJsonValue> ApiClient::regenerateInvite(qint64 guildId, int expiresInHours, int maxUses)
{
    const QJsonObject payload5{{"expiresInHours", expiresInHours}, {"maxUses", maxUses}};
    co_return co_await send("POST", guildPath(guildId, "/invite"), payload5);
}

QCoro::Task<void> ApiClient::renameChannel(qint64 channelId, QString name)
{
    const QJsonObject payload6{{"name", name}};
    co_await send("PATCH", channelPath(channelId), payload6);
}

QCoro::Task<void> ApiClient::deleteChannel(qint64 channelId)
{
    co_await send("DELETE", channelPath(channelId));
}

QCoro::Task<void> ApiClient::channelSettings(qint64 channelId, bool muted)
{
    const QJsonObject payload7{{"muted", muted}};
    co_await send("PUT", channelPath(channelId, "/settings"), payload7);
}

QCoro::Task<Message> ApiClient::sendMessage(qint64 channelId, QString content, bool asFile,
                                            QStringList attachmentIds, bool compress,
                                            std::optional<qint64> replyToId)
{
    // `content` is sent even when empty, for instance with attachments alone. The rest is added
    // only when set, so a plain reply "hi" to message 5 is {"content":"hi","replyToId":5}, and a
    // false flag is expressed by its absence.
    QJsonObject body{{"content", content}};
    if (replyToId)
        body.insert("replyToId", *replyToId);
    if (!attachmentIds.isEmpty())
        body.insert("attachmentIds", QJsonArray::fromStringList(attachmentIds));
    if (compress)
        body.insert("compress", true);
    if (asFile)
        body.insert("asFile", true);
    co_return Message::decode(co_await send("POST", channelPath(channelId, "/messages"), body));
}

QCoro::Task<Message> ApiClient::editMessage(qint64 messageId, QString content)
{
    const QJsonObject payload8{{"content", content}};
    co_return Message::decode(co_await send("PATCH", messagePath(messageId), payload8));
}

QCoro::Task<void> ApiClient::deleteMessage(qint64 messageId)
{
    co_await send("DELETE", messagePath(messageId));
}

QCoro::Task<void> ApiClient::addReaction(qint64 messageId, QString emoji)
{
    // The emoji is part of the address, not of a body, so it must be escaped: a thumbs-up becomes
    // %F0%9F%91%8D. removeReaction() has to build the same address, as only the verb tells the two
    // apart.
    co_await send("PUT", messagePath(messageId, "/reactions/") + pathSegment(emoji));
}

QCoro::Task<void> ApiClient::removeReaction(qint64 messageId, QString emoji)
{
    co_await send("DELETE", messagePath(messageId, "/reactions/") + pathSegment(emoji));
}

QCoro::Task<InvitePreview> ApiClient::invitePreview(QString code)
{
    co_return InvitePreview::decode(
        co_await send("GET", QStringLiteral("/api/invites/") + pathSegment(code)));
}

// Uses the address of invitePreview() with POST in place of GET. The role list is sent even when
// empty, whereas the start channel is left out unless chosen.
QCoro::Task<QJsonObject> ApiClient::joinByInvite(QString code, QList<qint64> roleIds,
                                                 std::optional<qint64> startChannelId)
{
    QJsonObject body{{"roleIds", idArray(roleIds)}};
    if (startChannelId)
        body.insert("startChannelId", *startChannelId);
    co_return field::object(
        co_await send("POST", QStringLiteral("/api/invites/") + pathSegment(code), body));
}

QCoro::Task<User> ApiClient::updateMe(std::optional<QString> displayName,
                                      std::optional<int> avatarColor,
                                      std::optional<QString> avatarId, bool clearAvatar)
{
    QJsonObject body;
    if (displayName)
        body.insert("displayName", *displayName);
    // Tests whether a colour was given, not its value, so colour 0 is sent like any other.
    if (avatarColor)
        body.insert("avatarColor", *avatarColor);
    // Follows the rule of updateGuild(): a new picture wins over clearing, and clearing is an
    // explicit null.
    if (avatarId)
        body.insert("avatarId", *avatarId);
    else if (clearAvatar)
        body.insert("avatarId", QJsonValue::Null);
    co_return User::decode(co_await send("PATCH", QStringLiteral("/api/me"), body));
}

} // namespace orvell
