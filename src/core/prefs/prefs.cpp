/*
 * Loads the saved preferences and the sign-in token, then serves them through typed getters and
 * setters. Ordinary preferences go straight to the PrefsStore, with a default supplied on reading
 * where one exists. The token takes another path: load() fetches it, Prefs keeps it in memory, and
 * setToken passes each change to a background update that brings the credential store into line.
 * That update works on a shared TokenSync, so it can finish after the Prefs object is gone;
 * tokenSettled waits for it.
 */
#include "prefs/prefs.h"

#include "prefs/keychain_secret_store.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QObject>
#include <limits>

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcPrefs, "orvell.prefs")

QString itemKey(const char *prefix, qint64 id)
{
    // "draft." and 42 give "draft.42", so each channel, guild or user has an entry of its own.
    return QLatin1String(prefix) + QString::number(id);
}

// Makes an empty token the same as none, so setting one removes the stored entry instead of
// writing an empty secret.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Error texts come from outside; make sure the token cannot reach the log through one.
QString redacted(QString text, const std::optional<QString> &secret)
{
    // Replacing an empty string would scatter the marker through the whole text.
    if (secret && !secret->isEmpty())
        text.replace(*secret, QStringLiteral("<token>"));
    return text;
}

QString describe(const std::exception &error)
{
    if (const auto *secretError = dynamic_cast<const SecretStoreError *>(&error))
        return secretError->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

// The credential store's copy of the token, brought up to date in the background one operation
// at a time, so that it ends with the last value set even when operations finish out of order.
// Shared with the running update, which may outlive the Prefs object.
class TokenSync : public QObject {
    Q_OBJECT
public:
    TokenSync(std::shared_ptr<SecretStore> secretStore, QString secretKey)
        : secrets(std::move(secretStore))
        , key(std::move(secretKey))
    {}

    std::shared_ptr<SecretStore> secrets;
    QString key;
    // The token the credential store should end up with; none means its entry is to be removed.
    std::optional<QString> wanted;
    // Set when `wanted` may differ from what the update last took; cleared as each pass begins.
    bool dirty = false;
    // True while one runTokenSync loop is active, which keeps a second from starting beside it.
    bool running = false;

signals:
    // Emitted when the loop has ended with no change left to carry out, whether or not the
    // operations succeeded.
    void settled();
};

namespace {

// Takes the shared pointer by value, so the coroutine itself keeps the state and the secret store
// alive across its waits.
QCoro::Task<void> runTokenSync(std::shared_ptr<TokenSync> sync)
{
    sync->running = true;
    while (sync->dirty) {
        // Cleared before the wait, so a change made during it sets the flag again and earns
        // another pass. If B and then C are set while A is being written, the next pass writes C
        // and B is skipped.
        sync->dirty = false;
        // A copy, because `wanted` can change during the wait, while the redaction and the log
        // line below must concern the value this pass used.
        const std::optional<QString> value = sync->wanted;
        QString failure;
        try {
            if (value)
                co_await sync->secrets->write(sync->key, *value);
            else
                co_await sync->secrets->remove(sync->key);
        } catch (const std::exception &error) {
            failure = redacted(describe(error), value);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        // A null text means success. A failed operation is logged and not repeated; the next
        // setToken brings a new attempt.
        if (failure.isNull())
            continue;
        if (value)
            qCWarning(lcPrefs).noquote()
                << "token kept in memory only (sign-in needed next time):" << failure;
        else
            qCWarning(lcPrefs).noquote()
                << "token not removed from the credential store:" << failure;
    }
    // Nothing suspends between the last check of `dirty` and this line, so a change cannot slip in
    // between on the same thread. It comes before the signal because tokenSettled tests it again
    // on waking.
    sync->running = false;
    emit sync->settled();
}

void startTokenSync(const std::shared_ptr<TokenSync> &sync)
{
    // Set even when an update is running, since this flag is how that loop learns of the new
    // value.
    sync->dirty = true;
    if (sync->running)
        return; // the running update picks up the new value when its operation ends
    // Never awaited: runTokenSync catches every failure itself.
    auto running = runTokenSync(sync);
}

} // namespace

QCoro::Task<std::unique_ptr<Prefs>> Prefs::load()
{
    auto secrets = std::make_unique<KeychainSecretStore>();
    auto store = PrefsStore::open();
    co_return co_await load(std::move(secrets), std::move(store));
}

// A failing credential store does not fail the load: both branches catch and log the error, and
// Prefs is then created with whatever token is at hand, or none.
QCoro::Task<std::unique_ptr<Prefs>> Prefs::load(std::unique_ptr<SecretStore> secrets,
                                                std::unique_ptr<PrefsStore> store)
{
    std::shared_ptr<SecretStore> secretStore = std::move(secrets);
    // The profile is part of the key, so profiles sharing one credential store keep separate
    // tokens.
    const QString secretKey = QStringLiteral("token.") + store->profile();

    // A plain token from an old file or a previous release: the store never wrote it back; here
    // it leaves memory too and moves to the credential store.
    const std::optional<QString> plain = nonEmpty(store->getString(PrefsStore::kTokenKey));
    // Asks for the key rather than testing `plain`, so an empty leftover value is removed as well.
    if (store->contains(PrefsStore::kTokenKey))
        store->remove(PrefsStore::kTokenKey);

    std::optional<QString> token;
    if (plain) {
        // Assigned before the write, so this run stays signed in even if the write fails. A plain
        // token also takes precedence over an entry already in the credential store, which is not
        // read in this case.
        token = plain;
        QString failure;
        try {
            co_await secretStore->write(secretKey, *plain);
        } catch (const std::exception &error) {
            failure = redacted(describe(error), plain);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (failure.isNull())
            qCDebug(lcPrefs) << "token moved to the credential store";
        else
            qCWarning(lcPrefs).noquote()
                << "token kept in memory only (sign-in needed next time):" << failure;
    } else {
        QString failure;
        try {
            // A missing or empty entry is not a failure: it leaves no token and logs nothing.
            token = nonEmpty(co_await secretStore->read(secretKey));
        } catch (const std::exception &error) {
            // No token is known at this point, so there is nothing to redact.
            failure = describe(error);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!failure.isNull())
            qCWarning(lcPrefs).noquote() << "token not restored (sign-in needed):" << failure;
    }

    // Starts with `dirty` unset: load() has done its own write or read, and the first setToken
    // starts the first update.
    auto sync = std::make_shared<TokenSync>(std::move(secretStore), secretKey);
    co_return std::unique_ptr<Prefs>(new Prefs(std::move(store), std::move(sync), token));
}

Prefs::Prefs(std::unique_ptr<PrefsStore> store, std::shared_ptr<TokenSync> sync,
             std::optional<QString> token)
    : m_store(std::move(store))
    , m_sync(std::move(sync))
    , m_token(std::move(token))
{}

// Does not wait for a running update. Await tokenSettled first where the last token change must
// have been tried before going on.
Prefs::~Prefs() = default;

void Prefs::setToken(std::optional<QString> token)
{
    // The value in memory changes at once, while the credential store follows later and may fail
    // without the caller being told.
    m_token = nonEmpty(std::move(token));
    // Must come before startTokenSync: a QCoro task begins running inside the call, so the loop
    // reads `wanted` straight away.
    m_sync->wanted = m_token;
    startTokenSync(m_sync);
}

QCoro::Task<void> Prefs::tokenSettled()
{
    // A share of its own, so the wait touches no member and survives the end of this object.
    const std::shared_ptr<TokenSync> sync = m_sync;
    // A loop, because another listener to the signal may set a token and start a new update before
    // this resumes. Returns without waiting when nothing is running.
    while (sync->running)
        co_await qCoro(sync.get(), &TokenSync::settled);
}

// The fallback is only returned, never stored, so changing a default in a getter also changes it
// for users who have no value saved.
bool Prefs::boolOr(const QString &key, bool fallback) const
{
    return m_store->getBool(key).value_or(fallback);
}

double Prefs::doubleOr(const QString &key, double fallback) const
{
    return m_store->getDouble(key).value_or(fallback);
}

QString Prefs::stringOr(const QString &key, const QString &fallback) const
{
    return m_store->getString(key).value_or(fallback);
}

void Prefs::setOrRemove(const QString &key, const std::optional<QString> &value)
{
    // Only none removes the key. An empty string is stored as it is, unlike an empty token.
    if (value)
        m_store->set(key, *value);
    else
        m_store->remove(key);
}

std::optional<QString> Prefs::serverUrl() const
{
    return m_store->getString(QStringLiteral("serverUrl"));
}

void Prefs::setServerUrl(const QString &url)
{
    m_store->set(QStringLiteral("serverUrl"), url);
}

std::optional<qint64> Prefs::lastGuild() const
{
    return m_store->getInt(QStringLiteral("lastGuild"));
}

void Prefs::setLastGuild(std::optional<qint64> guildId)
{
    if (guildId)
        m_store->set(QStringLiteral("lastGuild"), *guildId);
    else
        m_store->remove(QStringLiteral("lastGuild"));
}

std::optional<qint64> Prefs::lastChannel(qint64 guildId) const
{
    // Kept per guild, so returning to a guild can bring back the channel last used there.
    return m_store->getInt(itemKey("lastChannel.", guildId));
}

void Prefs::setLastChannel(qint64 guildId, qint64 channelId)
{
    m_store->set(itemKey("lastChannel.", guildId), channelId);
}

std::optional<QString> Prefs::draft(qint64 channelId) const
{
    return m_store->getString(itemKey("draft.", channelId));
}

void Prefs::setDraft(qint64 channelId, std::optional<QString> text)
{
    setOrRemove(itemKey("draft.", channelId), text);
}

double Prefs::userVolume(qint64 userId) const
{
    return doubleOr(itemKey("volume.", userId), 1.0);
}

void Prefs::setUserVolume(qint64 userId, double volume)
{
    // 1.0 is what userVolume gives for a missing key, so only users with a changed volume take up
    // an entry. The comparison is exact: 0.99 is stored.
    if (volume == 1.0)
        m_store->remove(itemKey("volume.", userId));
    else
        m_store->set(itemKey("volume.", userId), volume);
}

QString Prefs::theme() const
{
    return stringOr(QStringLiteral("theme"), QStringLiteral("dark"));
}

void Prefs::setTheme(const QString &theme)
{
    m_store->set(QStringLiteral("theme"), theme);
}

double Prefs::uiScale() const
{
    return doubleOr(QStringLiteral("uiScale"), 1.0);
}

void Prefs::setUiScale(double scale)
{
    m_store->set(QStringLiteral("uiScale"), scale);
}

bool Prefs::reduceMotion() const
{
    return boolOr(QStringLiteral("reduceMotion"), false);
}

void Prefs::setReduceMotion(bool on)
{
    m_store->set(QStringLiteral("reduceMotion"), on);
}

QStringList Prefs::recentEmoji() const
{
    return m_store->getStringList(QStringLiteral("recentEmoji")).value_or(QStringList());
}

void Prefs::setRecentEmoji(const QStringList &emoji)
{
    // Replaces the whole list, so the caller passes the complete list and not just the newest
    // emoji.
    m_store->set(QStringLiteral("recentEmoji"), QJsonArray::fromStringList(emoji));
}

bool Prefs::autoplayVideo() const
{
    return boolOr(QStringLiteral("autoplayVideo"), true);
}

void Prefs::setAutoplayVideo(bool on)
{
    m_store->set(QStringLiteral("autoplayVideo"), on);
}

bool Prefs::compressPhotos() const
{
    return boolOr(QStringLiteral("compressPhotos"), true);
}

void Prefs::setCompressPhotos(bool on)
{
    m_store->set(QStringLiteral("compressPhotos"), on);
}

bool Prefs::desktopNotifications() const
{
    return boolOr(QStringLiteral("desktopNotifications"), true);
}

void Prefs::setDesktopNotifications(bool on)
{
    m_store->set(QStringLiteral("desktopNotifications"), on);
}

bool Prefs::closeToTray() const
{
    return boolOr(QStringLiteral("closeToTray"), true);
}

void Prefs::setCloseToTray(bool on)
{
    m_store->set(QStringLiteral("closeToTray"), on);
}

bool Prefs::soundsEnabled() const
{
    return boolOr(QStringLiteral("soundsEnabled"), true);
}

void Prefs::setSoundsEnabled(bool on)
{
    m_store->set(QStringLiteral("soundsEnabled"), on);
}

double Prefs::soundVolume() const
{
    return doubleOr(QStringLiteral("soundVolume"), 0.6);
}

void Prefs::setSoundVolume(double volume)
{
    m_store->set(QStringLiteral("soundVolume"), volume);
}

double Prefs::soundboardVolume() const
{
    return doubleOr(QStringLiteral("soundboardVolume"), 0.7);
}

void Prefs::setSoundboardVolume(double volume)
{
    m_store->set(QStringLiteral("soundboardVolume"), volume);
}

bool Prefs::pttEnabled() const
{
    return boolOr(QStringLiteral("pttEnabled"), false);
}

void Prefs::setPttEnabled(bool on)
{
    m_store->set(QStringLiteral("pttEnabled"), on);
}

int Prefs::pttKey() const
{
    const std::optional<qint64> key = m_store->getInt(QStringLiteral("pttKey"));
    // The store holds 64-bit numbers, and narrowing one that does not fit would produce an
    // unrelated key code. 3000000000 is above the int maximum of 2147483647, so it gives 192, as a
    // missing value does. The check covers the int range only, not which codes are real keys.
    if (!key || *key < std::numeric_limits<int>::min() || *key > std::numeric_limits<int>::max())
        return 192;
    return int(*key);
}

void Prefs::setPttKey(int key)
{
    m_store->set(QStringLiteral("pttKey"), key);
}

bool Prefs::musicMode() const
{
    // Independent of the echo, noise and gain settings at this level: switching it leaves their
    // stored values alone.
    return boolOr(QStringLiteral("musicMode"), false);
}

void Prefs::setMusicMode(bool on)
{
    m_store->set(QStringLiteral("musicMode"), on);
}

std::optional<QString> Prefs::audioInputId() const
{
    // No default is filled in, so the caller can tell that no device has been chosen. The output
    // and camera ids work the same way.
    return m_store->getString(QStringLiteral("audioInputId"));
}

void Prefs::setAudioInputId(std::optional<QString> id)
{
    setOrRemove(QStringLiteral("audioInputId"), id);
}

std::optional<QString> Prefs::audioOutputId() const
{
    return m_store->getString(QStringLiteral("audioOutputId"));
}

void Prefs::setAudioOutputId(std::optional<QString> id)
{
    setOrRemove(QStringLiteral("audioOutputId"), id);
}

std::optional<QString> Prefs::videoInputId() const
{
    return m_store->getString(QStringLiteral("videoInputId"));
}

void Prefs::setVideoInputId(std::optional<QString> id)
{
    setOrRemove(QStringLiteral("videoInputId"), id);
}

QString Prefs::videoCodec() const
{
    // The stored text is returned unchecked, so callers may meet names other than the default.
    return stringOr(QStringLiteral("videoCodec"), QStringLiteral("h264"));
}

void Prefs::setVideoCodec(const QString &codec)
{
    m_store->set(QStringLiteral("videoCodec"), codec);
}

bool Prefs::videoDataSaver() const
{
    return boolOr(QStringLiteral("videoDataSaver"), false);
}

void Prefs::setVideoDataSaver(bool on)
{
    m_store->set(QStringLiteral("videoDataSaver"), on);
}

bool Prefs::echoCancellation() const
{
    return boolOr(QStringLiteral("echoCancellation"), true);
}

void Prefs::setEchoCancellation(bool on)
{
    m_store->set(QStringLiteral("echoCancellation"), on);
}

bool Prefs::noiseSuppression() const
{
    return boolOr(QStringLiteral("noiseSuppression"), true);
}

void Prefs::setNoiseSuppression(bool on)
{
    m_store->set(QStringLiteral("noiseSuppression"), on);
}

bool Prefs::autoGainControl() const
{
    return boolOr(QStringLiteral("autoGainControl"), true);
}

void Prefs::setAutoGainControl(bool on)
{
    m_store->set(QStringLiteral("autoGainControl"), on);
}

std::optional<QString> Prefs::shareQuality() const
{
    return m_store->getString(QStringLiteral("shareQuality"));
}

void Prefs::setShareQuality(std::optional<QString> preset)
{
    // Passing none clears the saved preset, after which shareQuality reports none again.
    setOrRemove(QStringLiteral("shareQuality"), preset);
}

} // namespace orvell

#include "prefs.moc"
