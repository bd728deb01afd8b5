#pragma once

#include "prefs/prefs_store.h"
#include "prefs/secret_store.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace orvell {

class TokenSync;

// Every preference by name, type and default. Values are read from the store at each call, so a
// change takes effect at once everywhere.
//
// The session token is the exception: it lives only in the credential store (under
// "token." + profile), is read once by load() and then served from memory. setToken() changes it
// at once and updates the credential store in the background. When the credential store cannot
// be reached the token lasts for this run only and the user signs in again next time.
class Prefs {
public:
    // The platform credential store and the profile chosen by the environment.
    static QCoro::Task<std::unique_ptr<Prefs>> load();
    static QCoro::Task<std::unique_ptr<Prefs>> load(std::unique_ptr<SecretStore> secrets,
                                                    std::unique_ptr<PrefsStore> store);

    ~Prefs();
    Prefs(const Prefs &) = delete;
    Prefs &operator=(const Prefs &) = delete;

    PrefsStore &store() { return *m_store; }
    const PrefsStore &store() const { return *m_store; }

    const std::optional<QString> &token() const { return m_token; }
    // None (or an empty text) signs out: the stored token is removed.
    void setToken(std::optional<QString> token);
    // Finishes once the credential store has been told the current token (or failed to take it).
    QCoro::Task<void> tokenSettled();

    std::optional<QString> serverUrl() const;
    void setServerUrl(const QString &url);

    // 0 is home.
    std::optional<qint64> lastGuild() const;
    void setLastGuild(std::optional<qint64> guildId);

    std::optional<qint64> lastChannel(qint64 guildId) const;
    void setLastChannel(qint64 guildId, qint64 channelId);

    std::optional<QString> draft(qint64 channelId) const;
    void setDraft(qint64 channelId, std::optional<QString> text);

    // 1.0 is the default and is not stored.
    double userVolume(qint64 userId) const;
    void setUserVolume(qint64 userId, double volume);

    QString theme() const;
    void setTheme(const QString &theme);
    double uiScale() const;
    void setUiScale(double scale);
    bool reduceMotion() const;
    void setReduceMotion(bool on);
    QStringList recentEmoji() const;
    void setRecentEmoji(const QStringList &emoji);

    bool autoplayVideo() const;
    void setAutoplayVideo(bool on);
    bool compressPhotos() const;
    void setCompressPhotos(bool on);
    bool desktopNotifications() const;
    void setDesktopNotifications(bool on);
    bool closeToTray() const;
    void setCloseToTray(bool on);
    bool soundsEnabled() const;
    void setSoundsEnabled(bool on);
    double soundVolume() const;
    void setSoundVolume(double volume);
    double soundboardVolume() const;
    void setSoundboardVolume(double volume);

    bool pttEnabled() const;
    void setPttEnabled(bool on);
    // A Windows virtual-key code.
    int pttKey() const;
    void setPttKey(int key);
    bool musicMode() const;
    void setMusicMode(bool on);

    std::optional<QString> audioInputId() const;
    void setAudioInputId(std::optional<QString> id);
    std::optional<QString> audioOutputId() const;
    void setAudioOutputId(std::optional<QString> id);
    std::optional<QString> videoInputId() const;
    void setVideoInputId(std::optional<QString> id);
    QString videoCodec() const;
    void setVideoCodec(const QString &codec);
    bool videoDataSaver() const;
    void setVideoDataSaver(bool on);
    bool echoCancellation() const;
    void setEchoCancellation(bool on);
    bool noiseSuppression() const;
    void setNoiseSuppression(bool on);
    bool autoGainControl() const;
    void setAutoGainControl(bool on);
    std::optional<QString> shareQuality() const;
    void setShareQuality(std::optional<QString> preset);

private:
    Prefs(std::unique_ptr<PrefsStore> store, std::shared_ptr<TokenSync> sync,
          std::optional<QString> token);

    bool boolOr(const QString &key, bool fallback) const;
    double doubleOr(const QString &key, double fallback) const;
    QString stringOr(const QString &key, const QString &fallback) const;
    void setOrRemove(const QString &key, const std::optional<QString> &value);

    std::unique_ptr<PrefsStore> m_store;
    std::shared_ptr<TokenSync> m_sync;
    std::optional<QString> m_token;
};

} // namespace orvell
