#pragma once

// The voice page of the settings: the device lists, the input mode, the microphone processing,
// the video codec and the data saver. Each change is stored in the preferences and handed to
// the running voice session.

#include "keyed_list_model.h"
#include "pending_call.h"
#include "ptt_key_binding.h"
#include "voice_settings_rules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVideoSink>
#include <array>

namespace orvell {

class AppState;
class Prefs;
class VoiceController;
class VoiceView;

// One entry of a device picker; the first is always "По умолчанию".
struct DeviceRow {
    qint64 key = 0;
    QString deviceId; // empty for the default
    QString label;    // what the picker shows
    bool isDefault = false;
    bool operator==(const DeviceRow &) const = default;
    static std::span<const RowRole<DeviceRow>> roles();
};

using DeviceListModel = HandedListModel<DeviceRow>;

// A codec chip, keyed by its place.
struct CodecRow {
    qint64 key = 0;
    QString label;
    QString value;
    bool operator==(const CodecRow &) const = default;
    static std::span<const RowRole<CodecRow>> roles();
};

class VoiceSettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::VoiceView *voice READ voice WRITE setVoice NOTIFY voiceChanged)
    // The preferences are the store's.
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(orvell::GlobalKeysView *keys READ keys WRITE setKeys NOTIFY keysChanged)

    Q_PROPERTY(QAbstractItemModel *inputs READ inputs CONSTANT)
    Q_PROPERTY(QAbstractItemModel *outputs READ outputs CONSTANT)
    Q_PROPERTY(QAbstractItemModel *cameras READ cameras CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY devicesChanged)
    // Whether the last load failed, and why.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY devicesChanged)
    Q_PROPERTY(QString loadError READ loadError NOTIFY devicesChanged)
    Q_PROPERTY(int inputIndex READ inputIndex NOTIFY selectionChanged)
    Q_PROPERTY(int outputIndex READ outputIndex NOTIFY selectionChanged)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY selectionChanged)

    Q_PROPERTY(bool keysSupported READ keysSupported NOTIFY keysChanged)
    Q_PROPERTY(bool pttEnabled READ pttEnabled NOTIFY prefsChanged)
    Q_PROPERTY(bool musicMode READ musicMode NOTIFY prefsChanged)
    // As shown: off under music mode whatever is stored.
    Q_PROPERTY(bool noiseSuppression READ noiseSuppression NOTIFY prefsChanged)
    Q_PROPERTY(bool echoCancellation READ echoCancellation NOTIFY prefsChanged)
    Q_PROPERTY(bool autoGainControl READ autoGainControl NOTIFY prefsChanged)
    Q_PROPERTY(bool processingEnabled READ processingEnabled NOTIFY prefsChanged)
    // Roles codecLabel and codecValue, in chip order.
    Q_PROPERTY(QAbstractItemModel *codecChoices READ codecChoices CONSTANT)
    Q_PROPERTY(QString codec READ codec NOTIFY prefsChanged)
    Q_PROPERTY(bool dataSaver READ dataSaver NOTIFY prefsChanged)
    Q_PROPERTY(bool supports120Fps READ supports120Fps CONSTANT)
    Q_PROPERTY(QString fpsInfoText READ fpsInfoText CONSTANT)
    // The camera preview: asked for, showing, or the reason it cannot.
    Q_PROPERTY(bool previewOn READ previewOn NOTIFY previewChanged)
    Q_PROPERTY(bool previewReady READ previewReady NOTIFY previewChanged)
    Q_PROPERTY(QString previewError READ previewError NOTIFY previewChanged)

public:
    enum class Kind { input, output, camera };

    explicit VoiceSettingsModel(QObject *parent = nullptr);
    ~VoiceSettingsModel() override;

    VoiceView *voice() const { return m_voice; }
    void setVoice(VoiceView *voice);
    AppState *state() const { return m_state; }
    void setState(AppState *state);
    GlobalKeysView *keys() const { return m_keys; }
    void setKeys(GlobalKeysView *keys);

    QAbstractItemModel *inputs() { return &m_lists[0]; }
    QAbstractItemModel *outputs() { return &m_lists[1]; }
    QAbstractItemModel *cameras() { return &m_lists[2]; }
    const DeviceListModel &list(Kind kind) const { return m_lists[index(kind)]; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    QString loadError() const { return m_loadError; }
    int inputIndex() const { return shownIndex(Kind::input); }
    int outputIndex() const { return shownIndex(Kind::output); }
    int cameraIndex() const { return shownIndex(Kind::camera); }
    int shownIndex(Kind kind) const;

    bool keysSupported() const;
    bool pttEnabled() const;
    bool musicMode() const;
    bool noiseSuppression() const;
    bool echoCancellation() const;
    bool autoGainControl() const;
    bool processingEnabled() const { return !musicMode(); }
    QAbstractItemModel *codecChoices() { return &m_codecs; }
    QString codec() const;
    bool dataSaver() const;
    bool supports120Fps() const { return voicesettings::supports120Fps(); }
    QString fpsInfoText() const { return voicesettings::fpsInfoText(supports120Fps()); }

    // Clears the lists and asks the session for them again: inputs, outputs, cameras. A load
    // started earlier is forgotten.
    Q_INVOKABLE void reload();
    // `row` of the picker ("input", "output" or "camera"); row 0 is the default device.
    Q_INVOKABLE orvell::PendingCall *chooseDevice(const QString &kind, int row);
    QCoro::Task<void> choose(Kind kind, int row);

    Q_INVOKABLE void setPttEnabled(bool on);
    // After a new push-to-talk key: the session listens for it from now on.
    Q_INVOKABLE void refreshPtt();
    Q_INVOKABLE void setMusicMode(bool on);
    Q_INVOKABLE void setNoiseSuppression(bool on);
    Q_INVOKABLE void setEchoCancellation(bool on);
    Q_INVOKABLE void setAutoGainControl(bool on);
    Q_INVOKABLE void setCodec(const QString &codec);
    Q_INVOKABLE void setDataSaver(bool on);

    bool previewOn() const { return m_previewOn; }
    bool previewReady() const { return m_preview != nullptr; }
    QString previewError() const { return m_previewError; }
    // Opens the chosen camera on its own (again after another camera is chosen) until off or
    // until the page goes.
    Q_INVOKABLE void setPreviewOn(bool on);
    Q_INVOKABLE void attachPreview(QObject *sink);
    Q_INVOKABLE void detachPreview(QObject *sink);

signals:
    void voiceChanged();
    void stateChanged();
    void keysChanged();
    void devicesChanged();
    void selectionChanged();
    void prefsChanged();
    void previewChanged();

private:
    static size_t index(Kind kind) { return static_cast<size_t>(kind); }
    VoiceController *controller() const;
    Prefs *prefs() const;
    QCoro::Task<void> load(quint64 generation);
    void setRows(Kind kind, const QList<media::Device> &devices);
    void storeDevice(Kind kind, const std::optional<media::Device> &device);
    // The microphone is published again with the new processing.
    void applyMic();
    QCoro::Task<void> openPreview(quint64 generation);
    void dropPreview();

    QPointer<VoiceView> m_voice;
    QPointer<AppState> m_state;
    QPointer<GlobalKeysView> m_keys;
    std::array<DeviceListModel, 3> m_lists;
    std::array<QList<media::Device>, 3> m_devices;
    // Row keys by device id, so a device keeps its row across reloads.
    QHash<QString, qint64> m_rowKeys;
    bool m_loading = false;
    bool m_loadFailed = false;
    QString m_loadError;
    quint64 m_generation = 0;
    HandedListModel<CodecRow> m_codecs;
    bool m_previewOn = false;
    QString m_previewError;
    media::VideoTrackPtr m_preview;
    QPointer<QVideoSink> m_previewSink;
    quint64 m_previewGeneration = 0;
};

} // namespace orvell
