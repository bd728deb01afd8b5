#pragma once

#include "api/api_exception.h"
#include "api/upload_cancel.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace orvell {

struct Attachment;
struct Channel;
struct Friend;
struct Guild;
struct InvitePreview;
struct Message;
struct User;
enum class NotifyLevel;

// The media server's address and a room token, from the voice-token call.
struct VoiceToken {
    QString url;
    QString token;
};

using QueryItems = QList<QPair<QString, QString>>;
using HeaderItems = QList<QPair<QByteArray, QByteArray>>;
using ProgressFn = std::function<void(double)>;

// The one gateway to the service's REST interface: addresses, the session token, JSON in and
// out, the response time-out, uploads and downloads. Every failure is an ApiException whose
// message can be shown as it is.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;

    // Scheme, host and optional port, without a trailing "/".
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &baseUrl);
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // How long a response may take to begin: 15 s for calls and downloads, 2 h for uploads.
    // Tests shorten them.
    void setResponseTimeout(std::chrono::milliseconds timeout) { m_responseTimeout = timeout; }
    void setUploadTimeout(std::chrono::milliseconds timeout) { m_uploadTimeout = timeout; }
    // How long a body that has begun may go without a byte, for every kind of request.
    void setBodyIdleTimeout(std::chrono::milliseconds timeout) { m_bodyIdleTimeout = timeout; }

    // The largest bodies taken into memory. A larger answer is refused as soon as it shows
    // (ApiException 0, "too_large"); files of any size go to disk through downloadTo().
    struct BodyLimits {
        qint64 json = 64 * 1024 * 1024;           // an answer to send() or an upload
        qint64 memoryDownload = 64 * 1024 * 1024; // download()
        qint64 image = 16 * 1024 * 1024;          // fetchImage(), before decoding
    };
    void setBodyLimits(BodyLimits limits) { m_limits = limits; }

    // Addresses
    QUrl uri(const QString &path, const std::optional<QueryItems> &query = std::nullopt) const;
    HeaderItems authHeaders() const;
    // Empty when `fileId` is not a stored file's id (32 lower-case hex digits): such a text
    // never becomes part of a request path.
    QUrl fileUrl(const QString &fileId, std::optional<int> width = std::nullopt,
                 bool poster = false) const;
    QUrl wsUri() const;
    static bool isFileId(const QString &fileId);

    // One JSON request. Returns the decoded body: undefined for an empty or non-JSON body.
    QCoro::Task<QJsonValue> send(QByteArray method, QString path,
                                 std::optional<QJsonValue> body = std::nullopt,
                                 std::optional<QueryItems> query = std::nullopt);

    // Session and bootstrap
    QCoro::Task<std::pair<QString, User>> login(QString username, QString password);
    QCoro::Task<std::pair<QString, User>> registerAccount(QString username, QString password,
                                                          QString displayName);
    QCoro::Task<User> me();
    QCoro::Task<QList<Guild>> guilds();
    QCoro::Task<QJsonObject> guild(qint64 guildId);
    // A person's profile: "user" and the servers shared with the user, "mutualGuilds".
    QCoro::Task<QJsonObject> profile(qint64 userId);
    QCoro::Task<QList<Channel>> dms();
    QCoro::Task<QList<Friend>> friends();
    QCoro::Task<QString> myStatus();

    // Files
    QCoro::Task<Attachment> upload(QString fileName, QByteArray bytes,
                                   QString purpose = QStringLiteral("message"),
                                   ProgressFn onProgress = {}, UploadCancelPtr cancel = {});
    // `stream` must be open; the client keeps its share until the network is done with it,
    // which may be after the task has ended.
    QCoro::Task<Attachment> uploadStream(QString fileName, std::shared_ptr<QIODevice> stream,
                                         qint64 length, UploadCancelPtr cancel = {},
                                         ProgressFn onProgress = {},
                                         QString purpose = QStringLiteral("message"));
    // The whole file in memory, up to BodyLimits::memoryDownload; larger files need downloadTo().
    QCoro::Task<QByteArray> download(QString fileId);
    // Writes to a part file of its own beside the target (its name ends in ".part") and renames
    // it over the target only when complete.
    QCoro::Task<void> downloadTo(QString fileId, QString targetPath, ProgressFn onProgress = {});
    // A stored image at `width` pixels (none: the whole file), for display. `cancel` stops the
    // fetch (then it throws UploadCancelled); every avatar and icon is fetched here, so that the
    // session token only ever travels on this client's requests.
    QCoro::Task<QByteArray> fetchImage(QString fileId, std::optional<int> width,
                                       UploadCancelPtr cancel = {}, bool poster = false);

    // Calls of the catalogue. Optional arguments left empty are left out of the request.
    QCoro::Task<QList<Message>> messages(qint64 channelId,
                                         std::optional<qint64> before = std::nullopt);
    QCoro::Task<void> ack(qint64 channelId, qint64 messageId);
    QCoro::Task<VoiceToken> voiceToken(qint64 channelId);
    QCoro::Task<QJsonObject> createGuild(QString name, QString templateName);
    QCoro::Task<void> deleteGuild(qint64 guildId);
    QCoro::Task<void> leaveGuild(qint64 guildId);
    QCoro::Task<void> updateGuild(qint64 guildId, std::optional<QString> name = std::nullopt,
                                  std::optional<QString> iconId = std::nullopt,
                                  bool clearIcon = false,
                                  std::optional<QString> welcomeMessage = std::nullopt);
    QCoro::Task<void> guildSettings(qint64 guildId, std::optional<bool> muted = std::nullopt,
                                    std::optional<NotifyLevel> notify = std::nullopt);
    QCoro::Task<QJsonValue> regenerateInvite(qint64 guildId, int expiresInHours, int maxUses);
    QCoro::Task<void> renameChannel(qint64 channelId, QString name);
    QCoro::Task<void> deleteChannel(qint64 channelId);
    QCoro::Task<void> channelSettings(qint64 channelId, bool muted);
    QCoro::Task<Message> sendMessage(qint64 channelId, QString content, bool asFile = false,
                                     QStringList attachmentIds = {}, bool compress = false,
                                     std::optional<qint64> replyToId = std::nullopt);
    QCoro::Task<Message> editMessage(qint64 messageId, QString content);
    QCoro::Task<void> deleteMessage(qint64 messageId);
    QCoro::Task<void> addReaction(qint64 messageId, QString emoji);
    QCoro::Task<void> removeReaction(qint64 messageId, QString emoji);
    QCoro::Task<InvitePreview> invitePreview(QString code);
    QCoro::Task<QJsonObject> joinByInvite(QString code, QList<qint64> roleIds,
                                          std::optional<qint64> startChannelId = std::nullopt);
    QCoro::Task<User> updateMe(std::optional<QString> displayName = std::nullopt,
                               std::optional<int> avatarColor = std::nullopt,
                               std::optional<QString> avatarId = std::nullopt,
                               bool clearAvatar = false);

    static constexpr qint64 kMaxMessageUpload = 524'288'000;

private:
    QNetworkRequest jsonRequest(const QUrl &url) const;
    QNetworkRequest fileRequest(const QUrl &url) const;
    QCoro::Task<QByteArray> fetchFile(QUrl url, qint64 maxBytes, const char *what,
                                      UploadCancelPtr cancel);
    QCoro::Task<QJsonObject> uploadRaw(QString fileName, std::shared_ptr<QIODevice> stream,
                                       qint64 length, UploadCancelPtr cancel, ProgressFn onProgress,
                                       QString purpose);

    QString m_baseUrl;
    std::optional<QString> m_token;
    QNetworkAccessManager *m_http;
    std::chrono::milliseconds m_responseTimeout{15'000};
    std::chrono::milliseconds m_uploadTimeout{7'200'000};
    std::chrono::milliseconds m_bodyIdleTimeout{30'000};
    BodyLimits m_limits;
};

// One path segment with every character that could change the path percent-encoded.
QString pathSegment(const QString &text);

// Decodes a body as JSON: any value at the top level; undefined when empty or not JSON.
QJsonValue decodeJsonBody(const QByteArray &body);

} // namespace orvell
