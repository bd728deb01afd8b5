#pragma once

#include "media_engine.h"
#include "records/channel.h"
#include "records/guild_items.h"
#include "voice/share_quality.h"

#include <QCoroTask>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvell {

class ApiClient;
class AppState;
class Desktop;
class Prefs;
class Realtime;

enum class VoicePhase { idle, connecting, connected, reconnecting };

struct VoiceTile {
    qint64 userId = 0;
    bool isLocal = false;
    bool isScreen = false;
    media::VideoTrackPtr track; // null: draw the avatar
    media::ConnectionQuality quality = media::ConnectionQuality::unknown;

    // "<user id>:screen" or "<user id>:cam".
    QString key() const;
};

// The services the controller talks to itself; the store only tells it who is signed in, what
// the servers are, and the events that concern voice.
struct VoiceLinks {
    AppState &state;
    Prefs &prefs;
    ApiClient &api;
    Realtime &realtime;
    Desktop &desktop;
};

// What the controller needs besides its links: the media engine, the global key state, and
// the push-to-talk timing (tests shorten nothing but may count on it).
struct VoiceDeps {
    media::MediaEngine *engine = nullptr;
    std::function<bool()> keysSupported;
    std::function<bool(int)> keyDown;
    std::chrono::milliseconds pttPoll{20};
    std::chrono::milliseconds pttRelease{250};
    // The displays the share presets and capture size look at; the running GUI's when unset.
    std::function<QList<DisplayInfo>()> displays;
    // Read once at construction; tests set them instead of the environment.
    std::optional<QString> autojoin;
    std::optional<QString> statsLog;
};

// The user's one voice session: channel, room, microphone and camera, mute and deafen,
// push-to-talk, per-user volume, who speaks, and the video tiles. Every change ends with one
// changed() signal.
class VoiceController : public QObject {
    Q_OBJECT
public:
    VoiceController(VoiceLinks links, VoiceDeps deps, QObject *parent = nullptr);
    ~VoiceController() override;

    // Queries
    VoicePhase phase() const { return m_phase; }
    const std::optional<Channel> &channel() const { return m_channel; }
    bool muted() const { return m_muted; }
    bool deafened() const { return m_deafened; }
    bool cameraOn() const { return m_cameraOn; }
    bool screenSharing() const { return m_screenSharing; }
    bool stageVisible() const { return m_stageVisible; }
    bool pttActive() const { return m_pttActive; }
    bool appVisible() const { return m_appVisible; }
    quint64 generation() const { return m_generation; }
    QList<VoiceTile> tiles() const;
    bool anyVideo() const;
    bool isSpeaking(qint64 userId) const { return m_speaking.contains(userId); }
    double userVolume(qint64 userId) const;
    media::ConnectionQuality myQuality() const;
    bool pttEnabled() const;
    QCoro::Task<QList<media::Device>> inputDevices();
    QCoro::Task<QList<media::Device>> outputDevices();
    QCoro::Task<QList<media::Device>> videoDevices();
    media::Room *room() const { return m_room.get(); }

    // Actions
    QCoro::Task<void> join(Channel channel);
    QCoro::Task<void> leave();
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> toggleDeafen();
    QCoro::Task<void> toggleCamera();
    // Shares a screen or window from the desktop capture list. The source's pixel size, when
    // known, sets the capture size; the largest display stands in for it otherwise.
    QCoro::Task<void> startScreenShare(QString sourceId, ShareQuality preset,
                                       QSize sourceSize = {});
    QCoro::Task<void> stopScreenShare();
    bool supports120Fps() const;
    // The preset the picker opens on: the last one used, when this machine can still send it.
    ShareQuality storedShareQuality() const;
    // Null without an engine.
    media::DesktopCapture *desktopCapture() const;
    // The chosen camera on its own, for the settings; null without an engine.
    QCoro::Task<media::VideoTrackPtr> cameraPreview();
    void showStage(bool visible);
    void setAppVisible(bool visible);
    void setTileQualities(const QMap<QString, media::VideoQuality> &qualities);
    void setUserVolume(qint64 userId, double volume);
    QCoro::Task<void> setInputDevice(std::optional<media::Device> device);
    QCoro::Task<void> setOutputDevice(std::optional<media::Device> device);
    QCoro::Task<void> setVideoDevice(std::optional<media::Device> device);
    QCoro::Task<void> refreshMic();
    void refreshPtt();
    QCoro::Task<void> previewSound(GuildSound sound);

    // The choice of remote video for the current flags; run by the setters and the room.
    void syncRemoteVideo();
    // The room options for the current preferences.
    media::RoomOptions roomOptions() const;
    media::AudioCapture audioCapture() const;
    media::AudioPublish audioPublish() const;
    // Whether the microphone should be open now.
    bool micWanted() const;

    // Parses a participant identity as a user id.
    static std::optional<qint64> userIdOf(const QString &identity);

signals:
    void changed();

private:
    void notify() { emit changed(); }
    void announce();
    void sendUpdate();
    QCoro::Task<void> applyMic();
    QCoro::Task<void> publishMicrophone();
    QCoro::Task<void> applyOutputDevice();
    void startPtt();
    void stopPtt();
    void pollPtt();
    void cleanup();
    void subscribe(media::Room &room, quint64 generation);
    void onTrackSubscribed(media::Participant *participant, media::Publication *publication);
    void onDisconnected(quint64 generation, media::DisconnectReason reason);
    void onVoiceEvent(const QJsonObject &event);
    QCoro::Task<void> playSoundboard(QJsonObject sound);
    void maybeAutojoin();
    void writeStats();
    void setRemoteAudioEnabled(bool enabled);
    qint64 myId() const;
    QList<DisplayInfo> displays() const;
    media::LocalParticipant *localParticipant() const
    {
        return m_room ? m_room->localParticipant() : nullptr;
    }

    AppState &m_state;
    Prefs &m_prefs;
    ApiClient &m_api;
    Realtime &m_realtime;
    Desktop &m_desktop;
    VoiceDeps m_deps;

    VoicePhase m_phase = VoicePhase::idle;
    std::optional<Channel> m_channel;
    std::unique_ptr<media::Room> m_room;
    bool m_muted = false;
    bool m_deafened = false;
    bool m_mutedBeforeDeafen = false;
    bool m_cameraOn = false;
    bool m_screenSharing = false;
    bool m_stageVisible = false;
    QSet<qint64> m_speaking;
    bool m_pttActive = false;
    QTimer m_pttTimer;
    QTimer m_pttReleaseTimer;
    int m_pttKey = 192;
    quint64 m_generation = 0;
    bool m_appVisible = true;
    QMap<QString, media::VideoQuality> m_tileQualities;

    QMetaObject::Connection m_autojoinConnection;
    std::unique_ptr<QFile> m_statsFile;
    QTimer m_statsTimer;
    QHash<QString, qint64> m_statsBytes;
};

} // namespace orvell
