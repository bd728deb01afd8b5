#pragma once

// The direct-call views' state: the incoming-call card (which conversation rings, who calls,
// and the ring itself) and a conversation's call panel (who is in the call, what the panel
// shows, the state of its buttons). Both follow the store's reports and the voice session.

#include "call_ring.h"
#include "keyed_list_model.h"
#include "pending_call.h"
#include "voice_view.h"

#include <QPointer>
#include <QVariantMap>
#include <memory>

namespace orvell {

// The first other user in the conversation's call whom the store knows, as the card's avatar
// shows them; none when there is no such user.
std::optional<User> callerOf(const AppState &state, const Channel &conversation);

// The ringing conversation as the card shows it, and the ring that goes with it.
class IncomingCallView : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(qint64 conversationId READ conversationId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasCaller READ hasCaller NOTIFY changed)
    // { displayName, avatarColor, avatarId } of the caller.
    Q_PROPERTY(QVariantMap caller READ caller NOTIFY changed)

public:
    explicit IncomingCallView(QObject *parent = nullptr);
    // Rings through `player` and `timer`, which outlive this view.
    IncomingCallView(RingPlayer &player, RingTimer &timer, QObject *parent = nullptr);
    ~IncomingCallView() override;

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);

    bool active() const { return m_conversationId != 0; }
    qint64 conversationId() const { return m_conversationId; }
    QString title() const { return m_title; }
    bool hasCaller() const { return !m_caller.isEmpty(); }
    QVariantMap caller() const { return m_caller; }
    const CallRing &ring() const { return *m_ring; }

    Q_INVOKABLE void decline();
    // Opens the conversation and joins its call.
    Q_INVOKABLE void answer();

    // Reads the store again and synchronises the ring.
    void refresh();

signals:
    void appStateChanged();
    void voiceChanged();
    void changed();

private:
    std::unique_ptr<RingPlayer> m_ownPlayer;
    std::unique_ptr<RingTimer> m_ownTimer;
    std::unique_ptr<CallRing> m_ring;
    QPointer<AppState> m_state;
    QPointer<VoiceView> m_voice;
    QMetaObject::Connection m_connection;
    qint64 m_conversationId = 0;
    QString m_title;
    QVariantMap m_caller;
};

struct CallParticipantRow {
    qint64 key = 0; // user id
    QString displayName;
    QVariantMap user;
    bool muted = false;
    bool operator==(const CallParticipantRow &) const = default;
    static std::span<const RowRole<CallParticipantRow>> roles();
};

// One conversation's call: the participants (users with a voice state there whom the store
// knows) and what the panel shows.
class CallPanelModel : public KeyedListModel<CallParticipantRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(qint64 conversationId READ conversationId WRITE setConversationId NOTIFY
                   conversationIdChanged)
    Q_PROPERTY(bool inCall READ inCall NOTIFY sessionChanged)
    // Nothing is shown without participants unless the user is in the call.
    Q_PROPERTY(bool shown READ shown NOTIFY sessionChanged)
    // In the call with some video: the embedded stage instead of the avatars.
    Q_PROPERTY(bool showStage READ showStage NOTIFY sessionChanged)
    // The buttons: the microphone is drawn crossed on red when muted or deafened.
    Q_PROPERTY(bool micOff READ micOff NOTIFY sessionChanged)
    Q_PROPERTY(bool deafened READ deafened NOTIFY sessionChanged)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY sessionChanged)

public:
    explicit CallPanelModel(QObject *parent = nullptr);

    void setAppState(AppState *state);
    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    qint64 conversationId() const { return m_conversationId; }
    void setConversationId(qint64 id);

    bool inCall() const;
    bool shown() const { return inCall() || count() > 0; }
    bool showStage() const;
    bool micOff() const;
    bool deafened() const;
    bool cameraOn() const;

    Q_INVOKABLE void join();
    Q_INVOKABLE orvell::PendingCall *leave();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleDeafen();
    Q_INVOKABLE void toggleCamera();

signals:
    void appStateChanged();
    void voiceChanged();
    void conversationIdChanged();
    void sessionChanged();

protected:
    bool note(const StoreChanges &changes) override;
    void update(const IdSet &keys) override;
    void rebuild() override;

private:
    struct Session {
        bool inCall = false;
        bool shown = false;
        bool showStage = false;
        bool micOff = false;
        bool deafened = false;
        bool cameraOn = false;
        bool operator==(const Session &) const = default;
    };
    Session session() const;
    void announce();

    QPointer<VoiceView> m_voice;
    QMetaObject::Connection m_voiceConnection;
    qint64 m_conversationId = 0;
    Session m_announced;
};

} // namespace orvell
