#pragma once

#include "pending_call.h"
#include "voice/voice_controller.h"

#include <QObject>
#include <QPointer>

namespace orvell {

class AppState;

// The voice session as the screens see it: who is connected where, mute, deafen and
// push-to-talk, who speaks, and the few actions the sidebars and the user panel offer. Without
// a session (no controller yet) it reads as idle and its actions do nothing.
class VoiceView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(qint64 channelId READ channelId NOTIFY changed)
    Q_PROPERTY(qint64 guildId READ guildId NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool deafened READ deafened NOTIFY changed)
    // The session asks for its stage in place of its server's chat.
    Q_PROPERTY(bool stageVisible READ stageVisible NOTIFY changed)
    Q_PROPERTY(bool pttEnabled READ pttEnabled NOTIFY changed)
    Q_PROPERTY(bool pttActive READ pttActive NOTIFY changed)
    // The user panel's microphone button.
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(bool micTalking READ micTalking NOTIFY changed)
    Q_PROPERTY(QString micTooltip READ micTooltip NOTIFY changed)
    // Bumped on every change, so bindings on isSpeaking() are asked again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit VoiceView(QObject *parent = nullptr);

    void setController(VoiceController *controller, AppState *state);
    VoiceController *controller() const { return m_controller; }

    bool connected() const;
    // The channel joined or being joined; 0 without one.
    qint64 channelId() const;
    qint64 guildId() const;
    bool muted() const;
    bool deafened() const;
    bool stageVisible() const;
    bool pttEnabled() const;
    bool pttActive() const;
    int revision() const { return m_revision; }
    bool micMuted() const;
    bool micTalking() const;
    QString micTooltip() const;

    Q_INVOKABLE bool isSpeaking(qint64 userId) const;
    Q_INVOKABLE double userVolume(qint64 userId) const;
    Q_INVOKABLE void setUserVolume(qint64 userId, double volume);
    Q_INVOKABLE void showStage(bool visible);
    Q_INVOKABLE void join(qint64 channelId);
    Q_INVOKABLE orvell::PendingCall *leave();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleDeafen();

signals:
    void changed();

private:
    QPointer<VoiceController> m_controller;
    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    int m_revision = 0;
};

} // namespace orvell
