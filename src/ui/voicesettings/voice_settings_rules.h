#pragma once

// The voice page's rules: the codec chips, the device pickers' entries and the entry they show,
// the microphone switches under music mode, the 120 Hz info line, and the push-to-talk key
// binder's steps.

#include "media_engine.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace orvell::voicesettings {

struct CodecChoice {
    QString label;
    QString value;
    bool operator==(const CodecChoice &) const = default;
};

// In the order the chips are shown.
QList<CodecChoice> codecChoices();
// The chip shown as chosen: the stored codec, or "h264" when none or one we do not offer is
// stored.
QString selectedCodec(const QString &stored);

struct DeviceEntry {
    // None for "По умолчанию".
    std::optional<QString> id;
    QString text;
    bool operator==(const DeviceEntry &) const = default;
};

// "По умолчанию" first, then each device by its label, or by its id when it has none.
QList<DeviceEntry> deviceEntries(const QList<media::Device> &devices);
// The entry a picker shows: the stored device when it is in the list, else the default (so an
// unplugged device reads as the default).
int shownEntry(const QList<DeviceEntry> &entries, const std::optional<QString> &stored);

struct ProcessingSwitch {
    bool checked = false;
    bool enabled = true;
    bool operator==(const ProcessingSwitch &) const = default;
};

// Noise suppression, echo cancellation and automatic gain: music mode sends the microphone
// untouched, so there they read as off and cannot be changed; their stored values stay.
ProcessingSwitch processingSwitch(bool stored, bool musicMode);

QString fpsInfoText(bool supports120Fps);

// Whether the screen share may offer 120 frames per second: a display of 119 Hz or more, unless
// setSupports120Fps() gives another source (tests).
bool supports120Fps();
void setSupports120Fps(std::function<bool()> source);

// Choosing a push-to-talk key, one poll of the first pressed key at a time. Keys still held when
// binding starts (the Shift of a Shift+click) are let go first, so they are not taken.
class KeyBinder {
public:
    enum class Step {
        // Still waiting: for every key to be released, or for a key.
        waiting,
        // Escape: the old key stays.
        cancelled,
        // chosen() is the new key.
        chosen,
    };

    static constexpr int kEscape = 27;

    void start();
    void cancel() { m_active = false; }
    // One poll; `pressed` is the first key down, if any. Once the binding has ended, further
    // polls change nothing and report `waiting`.
    Step tick(std::optional<int> pressed);

    bool active() const { return m_active; }
    bool waitingRelease() const { return m_waitingRelease; }
    int chosen() const { return m_chosen; }

private:
    bool m_active = false;
    bool m_waitingRelease = false;
    int m_chosen = 0;
};

} // namespace orvell::voicesettings
