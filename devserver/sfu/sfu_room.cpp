/*
 * Keeps the state of one room and turns each change into LiveKit signal messages, which leave
 * through the callback given at construction. A participant enters with join() and is looked up by
 * sid from then on. A track goes through two stages: addTrack() files it under the client's id in
 * the member's pending map, and trackLive() moves it into the member's public info, where others
 * can see it. Most later changes end in changed(), which raises the version and sends the whole
 * participant info to everyone else. Nothing here locks, so calls must not overlap between
 * threads.
 */
#include "sfu/sfu_room.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>

namespace devserver::sfu {

QString newSid(const char *prefix)
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString sid = QString::fromLatin1(prefix);
    // sizeof counts the closing NUL, hence the minus one: the 57 characters give sizeof 58, and
    // bounded(57) yields 0 to 56. The alphabet leaves out I, O, l, 0 and 1.
    for (int i = 0; i < 12; ++i)
        sid += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return sid;
}

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

Room::Room(QString name, Send send)
    : m_name(std::move(name))
    , m_sid(newSid("RM_"))
    , m_send(std::move(send))
{}

// Linear search. The pointer refers into the m_members vector, so a join or leave can invalidate
// it; look the member up again after either.
Room::Member *Room::find(const QString &participantSid)
{
    for (Member &member : m_members) {
        if (text(member.info.sid()) == participantSid)
            return &member;
    }
    return nullptr;
}

const Room::Member *Room::find(const QString &participantSid) const
{
    // Shares the one search loop. The cast is harmless because the non-const find() changes
    // nothing and the result becomes const again on return.
    return const_cast<Room *>(this)->find(participantSid);
}

const livekit::ParticipantInfo *Room::participant(const QString &participantSid) const
{
    const Member *member = find(participantSid);
    return member ? &member->info : nullptr;
}

// Yields at most one match in practice, since join() removes a participant with the same identity
// before adding the new one. The pointer lasts only until the member list changes.
const livekit::ParticipantInfo *Room::participantByIdentity(const QString &identity) const
{
    for (const Member &member : m_members) {
        if (text(member.info.identity()) == identity)
            return &member.info;
    }
    return nullptr;
}

std::vector<QString> Room::participantSids() const
{
    std::vector<QString> sids;
    for (const Member &member : m_members)
        sids.push_back(text(member.info.sid()));
    return sids;
}

void Room::broadcast(const livekit::SignalResponse &response, const QString &except)
{
    // Walks a copied list of sids, so the loop holds no iterator into m_members while the callback
    // runs.
    for (const QString &sid : participantSids()) {
        if (sid != except)
            m_send(sid, response);
    }
}

// Call this after the info has been edited, because the message carries a full copy of it. The
// member itself is left out, so whatever it must learn has to be sent separately, as unpublish()
// does.
void Room::changed(Member &member)
{
    member.info.set_version(member.info.version() + 1);
    livekit::SignalResponse response;
    *response.mutable_update()->add_participants() = member.info;
    broadcast(response, text(member.info.sid()));
}

QString Room::join(const QString &identity, const QString &name, const JoinSettings &settings,
                   QString sid)
{
    if (const livekit::ParticipantInfo *old = participantByIdentity(identity)) {
        // Copied because leave() erases the entry that old points into.
        const QString oldSid = text(old->sid());
        livekit::SignalResponse bye;
        bye.mutable_leave()->set_reason(livekit::DUPLICATE_IDENTITY);
        bye.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
        // Sent directly, as the broadcast inside leave() goes only to the others.
        m_send(oldSid, bye);
        leave(oldSid, livekit::DUPLICATE_IDENTITY);
    }

    Member member;
    if (sid.isEmpty())
        sid = newSid("PA_");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    member.info.set_sid(utf8(sid));
    member.info.set_identity(utf8(identity));
    member.info.set_name(utf8(name));
    member.info.set_state(livekit::ParticipantInfo::JOINED);
    // The same instant in two units: 1700000000123 ms is stored here as 1700000000 s and below in
    // full.
    member.info.set_joined_at(now / 1000);
    member.info.set_joined_at_ms(now);
    member.info.set_version(1);
    livekit::ParticipantPermission *permission = member.info.mutable_permission();
    permission->set_can_subscribe(true);
    permission->set_can_publish(true);
    permission->set_can_publish_data(true);

    livekit::SignalResponse response;
    livekit::JoinResponse *join = response.mutable_join();
    join->mutable_room()->set_sid(utf8(m_sid));
    join->mutable_room()->set_name(utf8(m_name));
    // The newcomer is not in m_members yet, hence the plus one: with two people present it is told
    // 3. For the same reason the loop below lists only the others.
    join->mutable_room()->set_num_participants(uint32_t(m_members.size() + 1));
    *join->mutable_participant() = member.info;
    for (const Member &other : m_members)
        *join->add_other_participants() = other.info;
    join->set_server_version(utf8(settings.serverVersion));
    // The client's publisher connection is the primary one: it offers at once, with the data
    // channels; the server offers the subscriber connection only when it has tracks for it.
    join->set_subscriber_primary(false);
    join->set_ping_interval(settings.pingInterval);
    join->set_ping_timeout(settings.pingTimeout);
    join->mutable_server_info()->set_version(utf8(settings.serverVersion));
    join->mutable_server_info()->set_protocol(settings.protocol);

    // Stored first, then answered, then announced: the newcomer has its join response before the
    // others hear of it, and a callback that looks it up in the room finds it.
    m_members.push_back(member);
    m_send(sid, response);
    livekit::SignalResponse update;
    *update.mutable_update()->add_participants() = member.info;
    broadcast(update, sid);
    return sid;
}

// Does nothing for an unknown sid, so a second call for the same participant is harmless.
void Room::leave(const QString &participantSid, livekit::DisconnectReason reason)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(), [&](const Member &member) {
        return text(member.info.sid()) == participantSid;
    });
    if (it == m_members.end())
        return;
    // Copied before the erase, because the farewell update still needs the info. Its version goes
    // up by one, say from 4 to 5, so the disconnect counts as newer than the last state sent.
    livekit::ParticipantInfo gone = it->info;
    m_members.erase(it);
    // Otherwise the next setSpeakers() would see a difference and report someone who has gone as
    // having stopped speaking.
    std::erase(m_speaking, participantSid);
    gone.set_state(livekit::ParticipantInfo::DISCONNECTED);
    gone.set_disconnect_reason(reason);
    gone.set_version(gone.version() + 1);
    livekit::SignalResponse response;
    *response.mutable_update()->add_participants() = gone;
    broadcast(response, participantSid);
}

std::optional<livekit::TrackInfo> Room::addTrack(const QString &participantSid,
                                                 const livekit::AddTrackRequest &request)
{
    Member *member = find(participantSid);
    const QString cid = text(request.cid());
    if (!member || cid.isEmpty() || !member->info.permission().can_publish())
        return std::nullopt;
    // Only a pending entry blocks a client id. Once trackLive() has moved the track out, the same
    // id can be announced again.
    if (member->pending.contains(cid))
        return std::nullopt;
    // Refuses a request that names the sid of a track this participant already has live; a request
    // without a sid passes.
    for (const livekit::TrackInfo &live : member->info.tracks()) {
        if (text(live.sid()) == text(request.sid()) && !request.sid().empty())
            return std::nullopt;
    }
    livekit::TrackInfo info;
    info.set_sid(utf8(newSid("TR_")));
    info.set_type(request.type());
    info.set_name(request.name());
    info.set_muted(request.muted());
    info.set_width(request.width());
    info.set_height(request.height());
    info.set_source(request.source());
    info.set_disable_dtx(request.disable_dtx());
    info.set_stereo(request.stereo());
    info.set_disable_red(request.disable_red());
    info.set_stream(request.stream());
    *info.mutable_layers() = request.layers();
    // One layer or none means a single encoding; two or more count as simulcast.
    info.set_simulcast(request.layers_size() > 1);
    member->pending.emplace(cid, info);

    livekit::SignalResponse response;
    // Echoes the client's own id next to the new sid, so the publisher can match the answer to its
    // request. Nobody else is told at this stage.
    response.mutable_track_published()->set_cid(utf8(cid));
    *response.mutable_track_published()->mutable_track() = info;
    m_send(participantSid, response);
    return info;
}

// Works only between addTrack() and trackLive() or unpublish(), because the client id is kept
// nowhere but as the key of the pending map.
std::optional<QString> Room::trackSidOfCid(const QString &participantSid, const QString &cid) const
{
    const Member *member = find(participantSid);
    if (!member)
        return std::nullopt;
    const auto it = member->pending.find(cid);
    if (it == member->pending.end())
        return std::nullopt;
    return text(it->second.sid());
}

// Moves the track from pending to the public info and announces it. A second call for the same sid
// returns false, since the entry is no longer pending.
bool Room::trackLive(const QString &participantSid, const QString &trackSid, const QString &mid)
{
    Member *member = find(participantSid);
    if (!member)
        return false;
    for (auto it = member->pending.begin(); it != member->pending.end(); ++it) {
        if (text(it->second.sid()) != trackSid)
            continue;
        // Copied first, as the erase destroys the entry that the iterator points to.
        livekit::TrackInfo info = it->second;
        info.set_mid(utf8(mid));
        member->pending.erase(it);
        *member->info.add_tracks() = info;
        member->info.set_is_publisher(true);
        changed(*member);
        return true;
    }
    return false;
}

void Room::unpublish(const QString &participantSid, const QString &trackSid)
{
    Member *member = find(participantSid);
    if (!member)
        return;
    // A track that is still pending goes without any message, because the others never saw it.
    std::erase_if(member->pending,
                  [&](const auto &entry) { return text(entry.second.sid()) == trackSid; });
    auto *tracks = member->info.mutable_tracks();
    for (int i = 0; i < tracks->size(); ++i) {
        if (text(tracks->Get(i).sid()) != trackSid)
            continue;
        tracks->DeleteSubrange(i, 1);
        livekit::SignalResponse response;
        response.mutable_track_unpublished()->set_track_sid(utf8(trackSid));
        // The publisher gets its own notice here, since changed() skips it and tells only the
        // others.
        m_send(participantSid, response);
        changed(*member);
        return;
    }
}

bool Room::mute(const QString &participantSid, const livekit::MuteTrackRequest &request)
{
    Member *member = find(participantSid);
    if (!member)
        return false;
    for (livekit::TrackInfo &track : *member->info.mutable_tracks()) {
        if (track.sid() != request.sid())
            continue;
        // Repeating the current state still returns true but raises no version and sends nothing.
        if (track.muted() != request.muted()) {
            track.set_muted(request.muted());
            changed(*member);
        }
        return true;
    }
    // A pending track takes the flag quietly; trackLive() carries it along when the track is
    // published.
    for (auto &entry : member->pending) {
        if (entry.second.sid() == request.sid()) {
            entry.second.set_muted(request.muted());
            return true;
        }
    }
    return false;
}

void Room::setActive(const QString &participantSid)
{
    Member *member = find(participantSid);
    // The state check keeps repeated calls from raising the version and sending the same update
    // again.
    if (!member || member->info.state() == livekit::ParticipantInfo::ACTIVE)
        return;
    member->info.set_state(livekit::ParticipantInfo::ACTIVE);
    changed(*member);
}

// Compares who speaks now with who spoke at the last call. If m_speaking holds sids 1 and 2 and
// the new levels give 2 and 3, the message lists 1 as inactive with level 0, and 2 and 3 as
// active. A speaker going from 0.2 to 0.7 causes no message by itself.
void Room::setSpeakers(const std::map<QString, float> &levels)
{
    std::vector<QString> speaking;
    for (const auto &[sid, level] : levels) {
        // Drops silent entries and sids that are not in the room.
        if (level > 0 && find(sid))
            speaking.push_back(sid);
    }
    // Comparing the vectors in order is enough: both come from a map sorted by sid, and the erase
    // in leave() keeps that order.
    if (speaking == m_speaking)
        return;
    livekit::SignalResponse response;
    livekit::SpeakersChanged *changes = response.mutable_speakers_changed();
    // Those who stopped are sent as inactive, so clients drop them.
    for (const QString &sid : m_speaking) {
        if (std::find(speaking.begin(), speaking.end(), sid) == speaking.end()) {
            livekit::SpeakerInfo *info = changes->add_speakers();
            info->set_sid(utf8(sid));
            info->set_level(0);
            info->set_active(false);
        }
    }
    for (const QString &sid : speaking) {
        livekit::SpeakerInfo *info = changes->add_speakers();
        info->set_sid(utf8(sid));
        info->set_level(levels.at(sid));
        info->set_active(true);
    }
    m_speaking = speaking;
    broadcast(response, QString());
}

// Searches live tracks only, so a pending one is not found. The result is a copy and stays valid
// when the room changes.
std::optional<Room::TrackRef> Room::track(const QString &trackSid) const
{
    for (const Member &member : m_members) {
        for (const livekit::TrackInfo &info : member.info.tracks()) {
            if (text(info.sid()) == trackSid)
                return TrackRef{text(member.info.sid()), info};
        }
    }
    return std::nullopt;
}

std::vector<Room::TrackRef> Room::tracksFor(const QString &subscriberSid) const
{
    std::vector<TrackRef> list;
    for (const Member &member : m_members) {
        if (text(member.info.sid()) == subscriberSid)
            continue;
        for (const livekit::TrackInfo &info : member.info.tracks())
            list.push_back({text(member.info.sid()), info});
    }
    return list;
}

} // namespace devserver::sfu
