/*
 * Feeds the voice settings page from the store's preferences and from the voice session, which
 * lists the devices, applies choices and opens the camera. Either may be absent: without
 * preferences the switches read as off and their setters do nothing, and without a session choices
 * are only stored. Device lists are loaded by reload() and the preview by setPreviewOn(), each in
 * a detached coroutine that carries a generation number; a result whose number is out of date is
 * dropped. Setters write the preference first and then tell the page and the running session.
 */
#include "voice_settings_model.h"

#include "detach.h"
#include "prefs/prefs.h"
#include "state/app_state.h"
#include "voice/voice_controller.h"
#include "voice_view.h"

#include <QVariantMap>
#include <QVideoSink>

namespace orvell {

using voicesettings::DeviceEntry;

std::span<const RowRole<DeviceRow>> DeviceRow::roles()
{
    // Static, because the returned span only points at the table and must stay valid after the
    // call.
    static constexpr RowRole<DeviceRow> table[]{{"deviceId", rowField<&DeviceRow::deviceId>},
                                                {"label", rowField<&DeviceRow::label>},
                                                {"isDefault", rowField<&DeviceRow::isDefault>}};
    return table;
}

std::span<const RowRole<CodecRow>> CodecRow::roles()
{
    static constexpr RowRole<CodecRow> table[]{{"codecLabel", rowField<&CodecRow::label>},
                                               {"codecValue", rowField<&CodecRow::value>}};
    return table;
}

VoiceSettingsModel::VoiceSettingsModel(QObject *parent)
    : QObject(parent)
{
    // Even with no devices the rows go through setRows(), so each list shows the entries for an
    // empty list until reload() runs.
    for (size_t i = 0; i < m_lists.size(); ++i)
        setRows(static_cast<Kind>(i), {});
    QList<CodecRow> codecs;
    // The key is the list's size before the append, so the choices get 0, 1, 2 and so on.
    for (const voicesettings::CodecChoice &choice : voicesettings::codecChoices())
        codecs.append({codecs.size(), choice.label, choice.value});
    m_codecs.setRows(codecs);
}

VoiceSettingsModel::~VoiceSettingsModel()
{
    dropPreview();
}

// Swaps the pointer only; the device lists keep their rows until reload() is called.
void VoiceSettingsModel::setVoice(VoiceView *voice)
{
    if (voice == m_voice)
        return;
    m_voice = voice;
    emit voiceChanged();
}

void VoiceSettingsModel::setState(AppState *state)
{
    if (state == m_state)
        return;
    // The settings and the chosen devices are both read from the store, so a new store changes
    // them all and each group is announced.
    m_state = state;
    emit stateChanged();
    emit prefsChanged();
    emit selectionChanged();
}

void VoiceSettingsModel::setKeys(GlobalKeysView *keys)
{
    if (keys == m_keys)
        return;
    if (m_keys)
        disconnect(m_keys, nullptr, this, nullptr);
    m_keys = keys;
    if (keys)
        connect(keys, &GlobalKeysView::keysChanged, this, &VoiceSettingsModel::keysChanged);
    emit keysChanged();
}

// Looked up at each use and not kept, so a session that starts or ends is noticed by the next
// call.
VoiceController *VoiceSettingsModel::controller() const
{
    return m_voice ? m_voice->controller() : nullptr;
}

Prefs *VoiceSettingsModel::prefs() const
{
    return m_state ? &m_state->prefs() : nullptr;
}

// Devices ---------------------------------------------------------------------------------------

void VoiceSettingsModel::setRows(Kind kind, const QList<media::Device> &devices)
{
    // Kept beside the rows because choose() and shownIndex() turn row numbers back into devices.
    m_devices[index(kind)] = devices;
    QList<DeviceRow> rows;
    const QList<DeviceEntry> entries = voicesettings::deviceEntries(devices);
    rows.reserve(entries.size());
    for (const DeviceEntry &entry : entries) {
        qint64 key = 0; // the default's
        if (entry.id) {
            // An unknown id gives 0, which is free to mean "not found" because device keys start
            // at 1. The first id seen gets 1, the next 2, and an id seen again after a reload gets
            // its old key, so its row keeps its identity. The map is shared by the three kinds.
            key = m_rowKeys.value(*entry.id);
            if (!key) {
                key = m_rowKeys.size() + 1;
                m_rowKeys.insert(*entry.id, key);
            }
        }
        rows.append({key, entry.id.value_or(QString()), entry.text, !entry.id});
    }
    m_lists[index(kind)].setRows(std::move(rows));
}

// The index is worked out from the same entries that setRows() shows, so it matches the list's
// row; without preferences it is row 0, the default.
int VoiceSettingsModel::shownIndex(Kind kind) const
{
    const Prefs *p = prefs();
    if (!p)
        return 0;
    const std::optional<QString> stored = kind == Kind::input    ? p->audioInputId()
                                          : kind == Kind::output ? p->audioOutputId()
                                                                 : p->videoInputId();
    return voicesettings::shownEntry(voicesettings::deviceEntries(m_devices[index(kind)]), stored);
}

void VoiceSettingsModel::reload()
{
    // Raised before anything else, so a load still under way finds its number out of date and
    // leaves the cleared lists alone.
    const quint64 generation = ++m_generation;
    for (size_t i = 0; i < m_lists.size(); ++i)
        setRows(static_cast<Kind>(i), {});
    m_loadError.clear();
    m_loadFailed = false;
    // Without a session there is nothing to ask: the page shows neither loading nor an error.
    m_loading = controller() != nullptr;
    emit devicesChanged();
    emit selectionChanged();
    if (m_loading)
        detach(load(generation), "voice devices");
}

QCoro::Task<void> VoiceSettingsModel::load(quint64 generation)
{
    // The page may close during a wait. Members may be touched after one only once self has been
    // tested, which is why goOn tests it first.
    QPointer<VoiceSettingsModel> self(this);
    QPointer<VoiceController> voice = controller();
    // A newer load or the page gone makes this one's result stale; the session gone leaves the
    // lists empty.
    const auto goOn = [&] { return self && generation == m_generation && voice; };
    // Gathered locally and shown together at the end, so a failure on the third query does not
    // leave two lists filled.
    std::array<QList<media::Device>, 3> found;
    QString error;
    bool failed = false;
    try {
        found[0] = co_await voice->inputDevices();
        if (goOn())
            found[1] = co_await voice->outputDevices();
        if (goOn())
            found[2] = co_await voice->videoDevices();
    } catch (const std::exception &failure) {
        failed = true;
        error = QString::fromUtf8(failure.what());
    }
    // The session is not part of this test: if it ended meanwhile, the loading flag must still be
    // cleared.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_loadFailed = failed;
    m_loadError = error;
    if (voice && !failed) {
        for (size_t i = 0; i < found.size(); ++i)
            setRows(static_cast<Kind>(i), found[i]);
    }
    emit devicesChanged();
    emit selectionChanged();
}

PendingCall *VoiceSettingsModel::chooseDevice(const QString &kind, int row)
{
    Kind which;
    if (kind == QLatin1String("input"))
        which = Kind::input;
    else if (kind == QLatin1String("output"))
        which = Kind::output;
    else if (kind == QLatin1String("camera"))
        which = Kind::camera;
    else
        return PendingCall::failed(this, QStringLiteral("Неизвестное устройство: ") + kind);
    // A row outside the list resolves as a success that changed nothing, not as a failure.
    return PendingCall::start(this, choose(which, row));
}

void VoiceSettingsModel::storeDevice(Kind kind, const std::optional<media::Device> &device)
{
    Prefs *p = prefs();
    if (!p)
        return;
    // No device means the default, stored as an absent id and not as an empty string.
    const std::optional<QString> id = device ? std::optional(device->id) : std::nullopt;
    switch (kind) {
    case Kind::input:
        p->setAudioInputId(id);
        break;
    case Kind::output:
        p->setAudioOutputId(id);
        break;
    case Kind::camera:
        p->setVideoInputId(id);
        break;
    }
}

QCoro::Task<void> VoiceSettingsModel::choose(Kind kind, int row)
{
    // With three devices rows 0 to 3 are valid: 0 is the default and 3 is devices.at(2).
    const QList<media::Device> &devices = m_devices[index(kind)];
    // Row 0 is the default; a row past the list (it changed meanwhile) changes nothing.
    if (row < 0 || row > devices.size())
        co_return;
    // Copied out of the list, since a reload may replace the list while the choice is being
    // applied.
    const std::optional<media::Device> device =
        row == 0 ? std::nullopt : std::optional(devices.at(row - 1));
    QPointer<VoiceSettingsModel> self(this);
    QPointer<VoiceController> voice = controller();
    if (!voice) {
        // No session yet: it reads the stored choice when it starts.
        storeDevice(kind, device);
        emit selectionChanged();
        co_return;
    }
    // A QCoro task starts running when it is called, so the work up to its first wait is done
    // here, before the co_await below.
    QCoro::Task<void> applying = kind == Kind::input    ? voice->setInputDevice(device)
                                 : kind == Kind::output ? voice->setOutputDevice(device)
                                                        : voice->setVideoDevice(device);
    // The controller has stored the choice before its first wait.
    emit selectionChanged();
    // Reopens the preview on the new camera; the generation raised there also discards an opening
    // still under way for the old one.
    if (kind == Kind::camera && m_previewOn)
        setPreviewOn(true);
    co_await std::move(applying);
    if (self)
        emit selectionChanged();
}

// Camera preview ---------------------------------------------------------------------------------

void VoiceSettingsModel::setPreviewOn(bool on)
{
    // Runs for switching on as well, so a repeated call replaces the running track.
    dropPreview();
    ++m_previewGeneration;
    // Stays off when there is no session, even if asked to be on. Set before openPreview() starts,
    // because that runs at once up to its first wait and may switch the flag off again.
    m_previewOn = on && controller();
    m_previewError.clear();
    if (m_previewOn)
        detach(openPreview(m_previewGeneration), "camera preview");
    emit previewChanged();
}

QCoro::Task<void> VoiceSettingsModel::openPreview(quint64 generation)
{
    QPointer<VoiceSettingsModel> self(this);
    media::VideoTrackPtr track;
    QString error;
    try {
        track = co_await controller()->cameraPreview();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    // Switched off, another camera chosen, or the page gone meanwhile: the track just ends.
    if (!self || generation != m_previewGeneration)
        co_return;
    // A null track counts as a failure even without an exception; the message then ends after the
    // colon.
    if (!track) {
        m_previewOn = false;
        m_previewError = QStringLiteral("Не удалось включить камеру: ") + error;
    } else {
        m_preview = track;
        // The sink may arrive before or after the track: here the track finds a waiting sink, and
        // attachPreview() covers the other order.
        if (m_previewSink)
            m_preview->attach(m_previewSink);
    }
    emit previewChanged();
}

// The sink is remembered, so the next track is shown in the same place without another
// attachPreview().
void VoiceSettingsModel::dropPreview()
{
    if (m_preview && m_previewSink)
        m_preview->detach(m_previewSink);
    m_preview.reset();
}

void VoiceSettingsModel::attachPreview(QObject *sink)
{
    auto *videoSink = qobject_cast<QVideoSink *>(sink);
    // Objects that are not video sinks are ignored, and so is the current sink, which would
    // otherwise be attached twice. A different sink takes the place of the old one.
    if (!videoSink || videoSink == m_previewSink)
        return;
    if (m_preview && m_previewSink)
        m_preview->detach(m_previewSink);
    m_previewSink = videoSink;
    if (m_preview)
        m_preview->attach(videoSink);
}

void VoiceSettingsModel::detachPreview(QObject *sink)
{
    // A late detach from a sink that has already been replaced is ignored, so it cannot cut off
    // the new one.
    if (!sink || sink != m_previewSink)
        return;
    if (m_preview)
        m_preview->detach(m_previewSink);
    m_previewSink.clear();
}

// Input mode, processing, video -----------------------------------------------------------------

bool VoiceSettingsModel::keysSupported() const
{
    return m_keys && m_keys->supported();
}

bool VoiceSettingsModel::pttEnabled() const
{
    return prefs() && prefs()->pttEnabled();
}

void VoiceSettingsModel::setPttEnabled(bool on)
{
    Prefs *p = prefs();
    if (!p)
        return;
    p->setPttEnabled(on);
    emit prefsChanged();
    // The call carries no value, so the preference has to be written before it.
    refreshPtt();
}

void VoiceSettingsModel::refreshPtt()
{
    if (VoiceController *voice = controller())
        voice->refreshPtt();
}

bool VoiceSettingsModel::musicMode() const
{
    return prefs() && prefs()->musicMode();
}

// This is the switch as shown, not the stored value: under music mode a stored true still reads as
// false.
bool VoiceSettingsModel::noiseSuppression() const
{
    return prefs() &&
           voicesettings::processingSwitch(prefs()->noiseSuppression(), musicMode()).checked;
}

bool VoiceSettingsModel::echoCancellation() const
{
    return prefs() &&
           voicesettings::processingSwitch(prefs()->echoCancellation(), musicMode()).checked;
}

bool VoiceSettingsModel::autoGainControl() const
{
    return prefs() &&
           voicesettings::processingSwitch(prefs()->autoGainControl(), musicMode()).checked;
}

// Shared end of the microphone setters, called after the preference is written; the refresh is not
// waited for.
void VoiceSettingsModel::applyMic()
{
    emit prefsChanged();
    if (VoiceController *voice = controller())
        detach(voice->refreshMic(), "microphone settings");
}

void VoiceSettingsModel::setMusicMode(bool on)
{
    if (Prefs *p = prefs()) {
        // The three processing preferences are left as they are; their switches change only
        // through what their getters make of music mode, and applyMic() announces them together.
        p->setMusicMode(on);
        applyMic();
    }
}

void VoiceSettingsModel::setNoiseSuppression(bool on)
{
    // Under music mode the switch is off and disabled; the stored value waits for its return.
    if (Prefs *p = prefs(); p && !musicMode()) {
        p->setNoiseSuppression(on);
        applyMic();
    }
}

void VoiceSettingsModel::setEchoCancellation(bool on)
{
    if (Prefs *p = prefs(); p && !musicMode()) {
        p->setEchoCancellation(on);
        applyMic();
    }
}

void VoiceSettingsModel::setAutoGainControl(bool on)
{
    if (Prefs *p = prefs(); p && !musicMode()) {
        p->setAutoGainControl(on);
        applyMic();
    }
}

QString VoiceSettingsModel::codec() const
{
    // The stored text goes through selectedCodec() before it is shown; without preferences an
    // empty one is passed.
    return voicesettings::selectedCodec(prefs() ? prefs()->videoCodec() : QString());
}

void VoiceSettingsModel::setCodec(const QString &codec)
{
    Prefs *p = prefs();
    // Accepts only a value that selectedCodec() returns unchanged; anything else is dropped
    // without a signal.
    if (!p || voicesettings::selectedCodec(codec) != codec)
        return;
    // Taken up by the next camera or screen publication.
    p->setVideoCodec(codec);
    emit prefsChanged();
}

bool VoiceSettingsModel::dataSaver() const
{
    return prefs() && prefs()->videoDataSaver();
}

void VoiceSettingsModel::setDataSaver(bool on)
{
    Prefs *p = prefs();
    if (!p)
        return;
    p->setVideoDataSaver(on);
    emit prefsChanged();
    // Takes effect in the running session at once, unlike the codec, which waits for the next
    // publication.
    if (VoiceController *voice = controller())
        voice->syncRemoteVideo();
}

} // namespace orvell
