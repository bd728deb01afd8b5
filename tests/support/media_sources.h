#pragma once

// The real engine fed with generated media instead of the desktop's devices: a sine tone for the
// microphone, a moving picture for the camera, and received sound dropped.

#include "rtc/rtc_engine.h"

namespace orvell::test {

inline media::rtc::MediaSources toneSources(int frequency)
{
    media::rtc::MediaSources sources;
    sources.microphone = [frequency](const media::AudioCapture &, const std::optional<QString> &) {
        return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1")
            .arg(frequency);
    };
    sources.camera = [](const media::VideoCapture &) {
        return QStringLiteral("videotestsrc is-live=true pattern=ball");
    };
    sources.screen = [](const QString &, const media::VideoCapture &) { return QString(); };
    sources.speaker = [](const std::optional<QString> &) {
        return QStringLiteral("fakesink sync=false async=false");
    };
    return sources;
}

// The publication of this source of the remote participant with this identity, if any.
inline media::Publication *remotePublication(media::Room &room, const QString &identity,
                                             media::TrackSource source)
{
    for (media::Participant *participant : room.remoteParticipants()) {
        if (participant->identity() != identity)
            continue;
        for (media::Publication *publication : participant->publications()) {
            if (publication->source() == source)
                return publication;
        }
    }
    return nullptr;
}

} // namespace orvell::test
