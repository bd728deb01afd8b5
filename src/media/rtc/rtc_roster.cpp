/*
 * Pairs the participants and tracks that a LiveKit server announces with the media that reaches
 * the subscriber connection, and returns the differences as events. Roster::apply() brings the
 * announcements and trackArrived() the media; media whose publication is still unknown waits in
 * m_parked under its track sid until apply() creates that publication. Publications keep the
 * receiver's wishes and pass them on through the host they were built with. Events hold raw
 * pointers into the roster, so a participant that leaves moves to m_departed, and
 * releaseDeparted() belongs after the events have been handled.
 */
#include "rtc/rtc_roster.h"

#include <algorithm>

namespace orvell::media::rtc {

namespace {

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

std::optional<StreamOwner> streamOwner(const QString &streamId, const QString &trackId)
{
    const qsizetype bar = streamId.indexOf(QLatin1Char('|'));
    // Both sides of the bar must have text: "PA|TR" gives PA and TR, while "|TR" (bar at 0) and
    // "PA|" (bar + 1 equals the size) end in nullopt. Only the first bar splits, so a later one
    // stays in the track sid.
    if (bar > 0 && bar + 1 < streamId.size())
        return StreamOwner{streamId.left(bar), streamId.mid(bar + 1)};
    if (bar < 0 && !streamId.isEmpty() && !trackId.isEmpty())
        return StreamOwner{streamId, trackId};
    return std::nullopt;
}

ConnectionQuality toQuality(::livekit::ConnectionQuality quality)
{
    switch (quality) {
    case ::livekit::EXCELLENT:
        return ConnectionQuality::excellent;
    case ::livekit::GOOD:
        return ConnectionQuality::good;
    case ::livekit::POOR:
        return ConnectionQuality::poor;
    case ::livekit::LOST:
        return ConnectionQuality::lost;
    // Takes in values outside the four above, including ones this build's protocol definition does
    // not know.
    default:
        return ConnectionQuality::unknown;
    }
}

TrackSource toSource(::livekit::TrackSource source)
{
    switch (source) {
    case ::livekit::MICROPHONE:
        return TrackSource::microphone;
    case ::livekit::CAMERA:
        return TrackSource::camera;
    case ::livekit::SCREEN_SHARE:
        return TrackSource::screenShare;
    case ::livekit::SCREEN_SHARE_AUDIO:
        return TrackSource::screenShareAudio;
    default:
        return TrackSource::unknown;
    }
}

::livekit::TrackSource toWire(TrackSource source)
{
    // No default here, so a compiler can warn when a new TrackSource value has no case.
    switch (source) {
    case TrackSource::microphone:
        return ::livekit::MICROPHONE;
    case TrackSource::camera:
        return ::livekit::CAMERA;
    case TrackSource::screenShare:
        return ::livekit::SCREEN_SHARE;
    case TrackSource::screenShareAudio:
        return ::livekit::SCREEN_SHARE_AUDIO;
    case TrackSource::unknown:
        break;
    }
    return ::livekit::UNKNOWN;
}

RtcPublication::RtcPublication(const ::livekit::TrackInfo &info, PublicationHost *host)
    : m_host(host)
    , m_sid(text(info.sid()))
    , m_kind(info.type() == ::livekit::VIDEO ? TrackKind::video : TrackKind::audio)
    , m_source(toSource(info.source()))
    , m_muted(info.muted())
{}

void RtcPublication::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Stored before the host is called, because the host gets this object and reads the new wish
    // from it.
    m_enabled = enabled;
    if (m_host) {
        m_host->sendTrackSettings(*this);
        m_host->applyVolume(*this);
    }
}

void RtcPublication::setVideoQuality(VideoQuality quality)
{
    if (m_quality == quality)
        return;
    m_quality = quality;
    if (m_host)
        m_host->sendTrackSettings(*this);
}

void RtcPublication::setVolume(double volume)
{
    // Out-of-range values are pulled in, not refused: 2.5 is stored as 2.0. The value is kept even
    // while no track is attached, and attach() has it applied later.
    m_volume = std::clamp(volume, 0.0, 2.0);
    if (m_host)
        m_host->applyVolume(*this);
}

void RtcPublication::attach(const QString &remoteTrackId)
{
    // Set before the host calls below, so that applyVolume() can already find the received track
    // through remoteTrackId().
    m_remoteTrackId = remoteTrackId;
    // The && binds before the ?:, so an audio publication, or one without a host, gets a null
    // video.
    m_video = m_kind == TrackKind::video && m_host ? m_host->videoFor(remoteTrackId) : nullptr;
    if (m_host)
        m_host->applyVolume(*this);
}

void RtcPublication::detach()
{
    // Enabled, quality and volume are left alone, so they still hold if the track is attached
    // again.
    m_remoteTrackId.clear();
    m_video.reset();
    m_stats.clear();
}

QList<Publication *> RtcParticipant::publications() const
{
    // The pointers are borrowed; they end when apply() drops the publication or the participant is
    // released.
    QList<Publication *> list;
    for (const auto &publication : m_publications)
        list << publication.get();
    return list;
}

RtcPublication *RtcParticipant::publication(const QString &trackSid) const
{
    for (const auto &publication : m_publications) {
        if (publication->sid() == trackSid)
            return publication.get();
    }
    return nullptr;
}

std::vector<RosterEvent> Roster::apply(const ::livekit::ParticipantInfo &info)
{
    const QString sid = text(info.sid());
    if (sid.isEmpty() || sid == m_localSid)
        return {};
    // Comes before the version check, so a departure counts whatever its version. For a sid the
    // roster does not hold, remove() returns no events.
    if (info.state() == ::livekit::ParticipantInfo::DISCONNECTED)
        return remove(sid);

    std::vector<RosterEvent> events;
    RtcParticipant *participant = this->participant(sid);
    if (!participant) {
        m_participants.push_back(std::make_unique<RtcParticipant>(sid, text(info.identity())));
        participant = m_participants.back().get();
    } else if (info.version() != 0 && info.version() < participant->m_version) {
        // With version 5 stored, 4 is dropped, while another 5 goes through and reports nothing if
        // its tracks and mute flags are unchanged. A version of 0 is not compared.
        return {};
    }
    participant->m_version = info.version();

    // Tracks that went away first, so a view never sees a publication that no longer exists.
    auto &owned = participant->m_publications;
    for (auto it = owned.begin(); it != owned.end();) {
        const QString trackSid = (*it)->sid();
        const bool listed = std::any_of(info.tracks().begin(), info.tracks().end(),
                                        [&](const auto &t) { return text(t.sid()) == trackSid; });
        if (listed) {
            ++it;
            continue;
        }
        if ((*it)->hasTrack()) {
            (*it)->detach();
            // The publication is destroyed a few lines below, so the event carries null in its
            // place.
            events.push_back({RosterEvent::unsubscribed, participant, nullptr});
        }
        m_parked.remove(trackSid);
        // erase() returns the next element, which is why this path does not advance the iterator
        // itself.
        it = owned.erase(it);
    }
    for (const ::livekit::TrackInfo &track : info.tracks()) {
        const QString trackSid = text(track.sid());
        if (trackSid.isEmpty())
            continue;
        RtcPublication *publication = participant->publication(trackSid);
        if (!publication) {
            owned.push_back(std::make_unique<RtcPublication>(track, m_host));
            publication = owned.back().get();
            // take() also removes the entry, so parked media is attached once; a missing key gives
            // an empty string.
            if (const QString parked = m_parked.take(trackSid); !parked.isEmpty()) {
                publication->attach(parked);
                events.push_back({RosterEvent::subscribed, participant, publication});
            }
            // The constructor has already copied the muted flag, so a new publication reports no
            // mute change.
            continue;
        }
        if (publication->muted() != track.muted()) {
            publication->setMuted(track.muted());
            events.push_back({track.muted() ? RosterEvent::muted : RosterEvent::unmuted,
                              participant, publication});
        }
    }
    return events;
}

std::vector<RosterEvent> Roster::trackArrived(const QString &remoteTrackId, const QString &streamId,
                                              const QString &trackId)
{
    const auto owner = streamOwner(streamId, trackId);
    // Media of our own sid is dropped here and not parked, since apply() skips the local
    // participant and would never claim it.
    if (!owner || owner->participantSid == m_localSid)
        return {};
    RtcParticipant *participant = this->participant(owner->participantSid);
    RtcPublication *publication = participant ? participant->publication(owner->trackSid) : nullptr;
    if (!publication) {
        // The key is the track sid alone, which is what apply() looks up. A second arrival for the
        // same sid replaces the first.
        m_parked.insert(owner->trackSid, remoteTrackId);
        return {};
    }
    publication->attach(remoteTrackId);
    return {{RosterEvent::subscribed, participant, publication}};
}

std::vector<RosterEvent> Roster::trackGone(const QString &remoteTrackId)
{
    // Parked media was never reported as subscribed, so it leaves without an event. The hash is
    // keyed by track sid, hence the search by value.
    for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
        if (it.value() == remoteTrackId) {
            m_parked.erase(it);
            return {};
        }
    }
    auto [participant, publication] = byRemoteTrack(remoteTrackId);
    if (!publication)
        return {};
    // The publication stays with its participant, still announced but without media; apply()
    // removes it when the server stops listing it.
    publication->detach();
    return {{RosterEvent::unsubscribed, participant, nullptr}};
}

std::vector<RosterEvent> Roster::clear()
{
    std::vector<RosterEvent> events;
    // Each remove() erases the front entry, so the loop ends, and the events follow join order.
    while (!m_participants.empty()) {
        auto gone = remove(m_participants.front()->sid());
        events.insert(events.end(), gone.begin(), gone.end());
    }
    // Media parked for participants that were never announced is not reached by remove().
    m_parked.clear();
    return events;
}

std::vector<RosterEvent> Roster::remove(const QString &sid)
{
    auto it = std::find_if(m_participants.begin(), m_participants.end(),
                           [&](const auto &p) { return p->sid() == sid; });
    if (it == m_participants.end())
        return {};
    std::vector<RosterEvent> events;
    RtcParticipant *participant = it->get();
    for (const auto &publication : participant->m_publications) {
        m_parked.remove(publication->sid());
        if (publication->hasTrack()) {
            publication->detach();
            events.push_back({RosterEvent::unsubscribed, participant, nullptr});
        }
    }
    // Comes after the unsubscribed events, so a listener sees the tracks go before their
    // participant.
    events.push_back({RosterEvent::disconnected, participant, nullptr});
    // Moving the unique_ptr leaves the object at its address, so the pointers in the events stay
    // valid. The erase then removes the emptied slot.
    m_departed.push_back(std::move(*it));
    m_participants.erase(it);
    return events;
}

RtcParticipant *Roster::participant(const QString &sid) const
{
    for (const auto &participant : m_participants) {
        if (participant->sid() == sid)
            return participant.get();
    }
    return nullptr;
}

RtcParticipant *Roster::byIdentity(const QString &identity) const
{
    for (const auto &participant : m_participants) {
        // If two participants share an identity, the one that joined first is returned.
        if (participant->identity() == identity)
            return participant.get();
    }
    return nullptr;
}

std::pair<RtcParticipant *, RtcPublication *>
Roster::byRemoteTrack(const QString &remoteTrackId) const
{
    // Publications without media have an empty id too, so an empty argument would otherwise match
    // the first of them.
    if (remoteTrackId.isEmpty())
        return {nullptr, nullptr};
    for (const auto &participant : m_participants) {
        for (const auto &publication : participant->owned()) {
            if (publication->remoteTrackId() == remoteTrackId)
                return {participant.get(), publication.get()};
        }
    }
    return {nullptr, nullptr};
}

QList<Participant *> Roster::ordered() const
{
    QList<Participant *> list;
    for (const auto &participant : m_participants)
        list << participant.get();
    return list;
}

} // namespace orvell::media::rtc
