#pragma once

// The voice stage's view models: the tiles with their layout and the receive qualities they
// ask for (StageModel), and the session's state, texts and actions for the stage's buttons and
// the sidebar's status panel (VoiceSession).

#include "keyed_list_model.h"
#include "stage_rules.h"
#include "voice_view.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

namespace orvell {

struct StageRow {
    qint64 key = 0; // stands for tileKey in the list's diff
    QString tileKey;
    qint64 userId = 0;
    QString label;
    QVariantMap user; // { displayName, avatarColor, avatarId } for the avatar; empty when unknown
    bool screen = false;
    bool local = false;
    bool speaking = false;
    bool muted = false;
    QString quality;
    bool hasVideo = false;
    bool big = false;
    bool inStrip = false;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const StageRow &) const = default;
    static std::span<const RowRole<StageRow>> roles();
};

class StageModel : public HandedListModel<StageRow> {
    Q_OBJECT
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(orvell::AppState *appState READ state WRITE setAppState NOTIFY appStateChanged)
    // The tile area, in logical pixels.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY layoutChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY
                   layoutChanged)
    // Empty: grid. A key that is not a tile now keeps the grid until that tile returns.
    Q_PROPERTY(QString focusedKey READ focusedKey WRITE setFocusedKey NOTIFY focusedKeyChanged)
    Q_PROPERTY(bool focusMode READ focusMode NOTIFY layoutChanged)
    Q_PROPERTY(double stripWidth READ stripWidth NOTIFY layoutChanged)
    // A session channel is set.
    Q_PROPERTY(bool active READ active NOTIFY layoutChanged)

public:
    explicit StageModel(QObject *parent = nullptr);
    ~StageModel() override;

    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    void setAppState(AppState *state);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    double devicePixelRatio() const { return m_dpr; }
    void setDevicePixelRatio(double ratio);
    QString focusedKey() const { return m_focusedKey; }
    void setFocusedKey(const QString &key);
    bool focusMode() const { return m_focusMode; }
    double stripWidth() const { return m_stripWidth; }
    bool active() const;

    // Tapping a tile: the big one goes back to the grid, any other is focused.
    Q_INVOKABLE void tap(const QString &tileKey);
    // Draws the tile's track (if any) into `sink` until detached; a new track of the same tile
    // takes its place.
    Q_INVOKABLE void attachVideo(const QString &tileKey, QObject *sink);
    Q_INVOKABLE void detachVideo(QObject *sink);

    // The map last handed to the controller.
    const QMap<QString, media::VideoQuality> &pushedQualities() const { return m_pushed; }
    int pushes() const { return m_pushes; }
    // Hands over the current qualities now instead of after the frame.
    void pushQualities();
    // Re-reads the tiles now (the view calls this on every change it hears).
    void refresh();

signals:
    void voiceChanged();
    void appStateChanged();
    void layoutChanged();
    void focusedKeyChanged();

private:
    VoiceController *controller() const;
    bool pushDue() const;
    qint64 keyOf(const QString &tileKey);
    void relayout();
    void reattach();

    QPointer<VoiceView> m_voice;
    QMetaObject::Connection m_voiceConnection;
    QMetaObject::Connection m_stateConnection;
    double m_width = 0;
    double m_height = 0;
    double m_dpr = 1;
    QString m_focusedKey;
    bool m_focusMode = false;
    double m_stripWidth = 0;
    QList<VoiceTile> m_tiles;
    QHash<QString, qint64> m_keys;
    qint64 m_nextKey = 0;
    QMap<QString, media::VideoQuality> m_qualities;
    QMap<QString, media::VideoQuality> m_pushed;
    bool m_pushedOnce = false;
    // A new session starts with no qualities at the controller, whatever was pushed before.
    quint64 m_pushedGeneration = 0;
    int m_pushes = 0;
    QTimer m_pushTimer;
    struct Attached {
        QPointer<QObject> sink;
        QString tileKey;
        media::VideoTrackPtr track;
    };
    QList<Attached> m_attached;
};

// A round button of the session, keyed by its place in the full row.
struct ControlRow {
    qint64 key = 0;
    QString id;
    QString icon;
    bool red = false;
    bool active = false;
    QString tooltip;
    bool operator==(const ControlRow &) const = default;
    static std::span<const RowRole<ControlRow>> roles();
};

// The session as the stage's buttons and the sidebar's panel show it.
class VoiceSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(orvell::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool call READ call NOTIFY changed)
    Q_PROPERTY(bool guildChannel READ guildChannel NOTIFY changed)
    Q_PROPERTY(qint64 channelId READ channelId NOTIFY changed)
    Q_PROPERTY(qint64 guildId READ guildId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString placeText READ placeText NOTIFY changed)
    Q_PROPERTY(QString myQuality READ myQuality NOTIFY changed)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed)
    Q_PROPERTY(bool screenSharing READ screenSharing NOTIFY changed)
    // The round buttons in order (roles controlId, controlIcon, controlRed, controlActive,
    // controlTooltip), and the status panel's camera, screen and soundboard among them; patched, so
    // buttons keep their items.
    Q_PROPERTY(QAbstractItemModel *controls READ controlModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *panelControls READ panelControlModel CONSTANT)

public:
    explicit VoiceSession(QObject *parent = nullptr);

    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);

    bool active() const;
    bool connected() const;
    bool call() const;
    bool guildChannel() const { return active() && !call(); }
    qint64 channelId() const;
    qint64 guildId() const;
    QString title() const;
    QString statusText() const;
    QString statusColor() const;
    QString placeText() const;
    QString myQuality() const;
    bool cameraOn() const;
    bool screenSharing() const;
    // { id, icon, red, active, tooltip } per round button, in order.
    QVariantList controls() const;
    QAbstractItemModel *controlModel() { return &m_controls; }
    QAbstractItemModel *panelControlModel() { return &m_panelControls; }

    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleDeafen();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void stopScreenShare();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void showStage(bool visible);
    // The status panel's lines: the conversation of a call, or the guild and its stage.
    Q_INVOKABLE void openPlace();

signals:
    void voiceChanged();
    void appStateChanged();
    void changed();

private:
    VoiceController *controller() const;
    qint64 myId() const;
    // Emits changed() only when something shown here differs: the session reports every
    // speaker change, which would otherwise rebuild the buttons each time.
    void recheck();
    QVariantList snapshot() const;

    QPointer<VoiceView> m_voice;
    QPointer<AppState> m_state;
    QVariantList m_shown;
    HandedListModel<ControlRow> m_controls;
    HandedListModel<ControlRow> m_panelControls;
    QMetaObject::Connection m_voiceConnection;
    QMetaObject::Connection m_stateConnection;
};

} // namespace orvell
