/*
 * Drives the room bookkeeping directly, without sockets, media or an event loop. The fixture hands
 * the room a callback that files each outgoing message under the sid of its recipient. A test
 * calls the room as a server would, joining people, announcing tracks, marking them live, and then
 * reads what each person was sent. Messages arrive during the call itself, so nothing waits. Tests
 * clear the inbox between steps, so that the lists they compare hold only what the next step
 * caused.
 */
#include "sfu/sfu_room.h"

#include <QTest>

using namespace devserver::sfu;

namespace {

// A room whose messages are kept per participant, in order, as "kind" strings and whole.
struct Fixture {
    // Declared before the room because the room's callback writes into it, so it has to be built
    // first and destroyed last. The callback captures this, so a fixture must not be copied or
    // moved.
    std::map<QString, std::vector<livekit::SignalResponse>> inbox;
    Room room{
        QStringLiteral("channel-7"),
        [this](const QString &sid, const livekit::SignalResponse &r) { inbox[sid].push_back(r); }};

    QStringList kinds(const QString &sid) const
    {
        QStringList list;
        // An unknown sid gives an empty list, which is how the tests show that someone was told
        // nothing.
        const auto it = inbox.find(sid);
        if (it == inbox.end())
            return list;
        for (const livekit::SignalResponse &r : it->second) {
            // message_case() is the field number of the one payload that is set, and the
            // descriptor turns it into its name, such as "join" or "update". With no payload set
            // the number is 0, no field has it, and "?" is listed.
            const auto *field = r.GetDescriptor()->FindFieldByNumber(r.message_case());
            list << (field ? QString::fromStdString(field->name()) : QStringLiteral("?"));
        }
        return list;
    }
    // Throws if nothing was sent to this sid since the last clear. The reference points into the
    // inbox: another message to the same person may move the storage, so values needed later have
    // to be copied first.
    const livekit::SignalResponse &last(const QString &sid) const { return inbox.at(sid).back(); }
    void clear() { inbox.clear(); }

    static livekit::AddTrackRequest track(const char *cid, livekit::TrackType type,
                                          livekit::TrackSource source)
    {
        livekit::AddTrackRequest request;
        request.set_cid(cid);
        request.set_type(type);
        request.set_source(source);
        request.set_name("t");
        return request;
    }
};

} // namespace

// The loopback media server's room bookkeeping: the join response, who hears what when people
// come and go, announced tracks going live only with their media, mutes, speakers, duplicates.
class TestSfuRoom : public QObject {
    Q_OBJECT

private slots:
    void joinAndLeave()
    {
        Fixture f;
        const QString anna = f.room.join("1", QStringLiteral("Анна"), {});
        QVERIFY(anna.startsWith("PA_"));
        QCOMPARE(f.kinds(anna), QStringList{"join"});
        const livekit::JoinResponse &first = f.last(anna).join();
        QCOMPARE(first.room().name(), "channel-7");
        QCOMPARE(first.participant().identity(), "1");
        QCOMPARE(QString::fromStdString(first.participant().name()), QStringLiteral("Анна"));
        QCOMPARE(first.other_participants_size(), 0);
        QVERIFY(!first.subscriber_primary()); // the client offers first
        QCOMPARE(first.ping_interval(), 5);
        QCOMPARE(first.ping_timeout(), 15);

        const QString boris = f.room.join("2", QStringLiteral("Борис"), {});
        QCOMPARE(f.last(boris).join().other_participants_size(), 1);
        QCOMPARE(f.last(boris).join().other_participants(0).sid(), anna.toStdString());
        // Anna's own join, then one update about Boris; he learns of her from his join response
        // instead.
        QCOMPARE(f.kinds(anna), (QStringList{"join", "update"}));
        QCOMPARE(f.last(anna).update().participants(0).identity(), "2");

        f.clear();
        f.room.leave(boris);
        // The one who leaves is sent nothing; the others are told.
        QCOMPARE(f.kinds(boris), QStringList{});
        const livekit::ParticipantInfo &gone = f.last(anna).update().participants(0);
        QCOMPARE(gone.state(), livekit::ParticipantInfo::DISCONNECTED);
        QCOMPARE(gone.disconnect_reason(), livekit::CLIENT_INITIATED);
        QVERIFY(!f.room.participant(boris));
        f.room.leave(boris); // twice: nothing more
        // Still the single update from the first call, so leaving again is harmless to those who
        // remain.
        QCOMPARE(f.kinds(anna), QStringList{"update"});
        f.room.leave(anna);
        QVERIFY(f.room.empty());
    }

    void sameIdentityReplacesTheFirst()
    {
        Fixture f;
        const QString first = f.room.join("1", QStringLiteral("Анна"), {});
        const QString other = f.room.join("2", QStringLiteral("Борис"), {});
        f.clear();
        const QString second = f.room.join("1", QStringLiteral("Анна"), {});
        // The identity stays the same but the sid is new, so messages for the old connection
        // cannot be mistaken for the new one's.
        QVERIFY(second != first);
        QCOMPARE(f.kinds(first), QStringList{"leave"});
        QCOMPARE(f.last(first).leave().reason(), livekit::DUPLICATE_IDENTITY);
        // The others see the old sid disconnect and then the new one join, in that order; both
        // carry the same identity.
        QCOMPARE(f.kinds(other), (QStringList{"update", "update"}));
        QCOMPARE(f.inbox[other][0].update().participants(0).state(),
                 livekit::ParticipantInfo::DISCONNECTED);
        // The newcomer is told of Boris alone, as the replaced connection has already been
        // removed.
        QCOMPARE(f.last(second).join().other_participants_size(), 1);
        QCOMPARE(int(f.room.participantSids().size()), 2);
    }

    void tracksGoLiveWithTheirMedia()
    {
        Fixture f;
        const QString anna = f.room.join("1", QStringLiteral("Анна"), {});
        const QString boris = f.room.join("2", QStringLiteral("Борис"), {});
        f.clear();

        const auto mic =
            f.room.addTrack(anna, Fixture::track("mic-cid", livekit::AUDIO, livekit::MICROPHONE));
        QVERIFY(mic);
        QCOMPARE(f.kinds(anna), QStringList{"track_published"});
        QCOMPARE(f.last(anna).track_published().cid(), "mic-cid");
        QCOMPARE(f.last(anna).track_published().track().sid(), mic->sid());
        // Nobody else knows of it before its media arrives.
        QCOMPARE(f.kinds(boris), QStringList{});
        QVERIFY(f.room.tracksFor(boris).empty());
        // The same client id twice, or an empty one, is refused.
        QVERIFY(
            !f.room.addTrack(anna, Fixture::track("mic-cid", livekit::AUDIO, livekit::MICROPHONE)));
        QVERIFY(!f.room.addTrack(anna, Fixture::track("", livekit::AUDIO, livekit::MICROPHONE)));
        QVERIFY(!f.room.addTrack(QStringLiteral("PA_nobody"),
                                 Fixture::track("x", livekit::AUDIO, livekit::MICROPHONE)));

        QCOMPARE(f.room.trackSidOfCid(anna, QStringLiteral("mic-cid")),
                 QString::fromStdString(mic->sid()));
        // The first call makes the track live on media line "0" and announces it to the others.
        // The repeat returns false, because the track is live already.
        QVERIFY(f.room.trackLive(anna, QString::fromStdString(mic->sid()), QStringLiteral("0")));
        QVERIFY(!f.room.trackLive(anna, QString::fromStdString(mic->sid()), QStringLiteral("0")));
        const livekit::ParticipantInfo &seen = f.last(boris).update().participants(0);
        QCOMPARE(seen.tracks_size(), 1);
        QCOMPARE(seen.tracks(0).mid(), "0");
        QCOMPARE(seen.tracks(0).source(), livekit::MICROPHONE);
        QCOMPARE(int(f.room.tracksFor(boris).size()), 1);
        // A publisher's own track is left out of the list, so it is not relayed back to its
        // sender.
        QVERIFY(f.room.tracksFor(anna).empty());
        QCOMPARE(f.room.track(QString::fromStdString(mic->sid()))->publisherSid, anna);

        // Versions only grow, so clients never drop an update as stale.
        const uint32_t before = seen.version();
        livekit::MuteTrackRequest muting;
        muting.set_sid(mic->sid());
        muting.set_muted(true);
        QVERIFY(f.room.mute(anna, muting));
        const livekit::ParticipantInfo &muted = f.last(boris).update().participants(0);
        QVERIFY(muted.tracks(0).muted());
        QVERIFY(muted.version() > before);
        // Counting the messages before the repeated mute shows that it succeeds without sending
        // another one.
        const int updates = int(f.kinds(boris).size());
        QVERIFY(f.room.mute(anna, muting)); // unchanged: nobody is told again
        QCOMPARE(int(f.kinds(boris).size()), updates);
        QVERIFY(!f.room.mute(boris, muting)); // not his track

        f.clear();
        f.room.unpublish(anna, QString::fromStdString(mic->sid()));
        // The publisher gets a message of its own kind, while the others find out from an update
        // whose track list is now empty.
        QCOMPARE(f.kinds(anna), QStringList{"track_unpublished"});
        QCOMPARE(f.last(boris).update().participants(0).tracks_size(), 0);
        QVERIFY(f.room.tracksFor(boris).empty());
    }

    void speakersAreSentOnChange()
    {
        Fixture f;
        const QString anna = f.room.join("1", QStringLiteral("Анна"), {});
        const QString boris = f.room.join("2", QStringLiteral("Борис"), {});
        f.clear();
        // Boris has level 0, so he is not a speaker and the message lists Anna alone. It goes to
        // everyone in the room, the speaker included.
        f.room.setSpeakers({{anna, 0.6f}, {boris, 0.0f}});
        QCOMPARE(f.kinds(anna), QStringList{"speakers_changed"});
        QCOMPARE(f.kinds(boris), QStringList{"speakers_changed"});
        QCOMPARE(f.last(boris).speakers_changed().speakers_size(), 1);
        QVERIFY(f.last(boris).speakers_changed().speakers(0).active());
        // The level moved from 0.6 to 0.4 but the set of speakers did not, so nothing is sent.
        f.room.setSpeakers({{anna, 0.4f}});
        QCOMPARE(f.kinds(boris).size(), 1); // still the same speaker
        // An empty set is still announced: whoever stopped is listed once as inactive, since a
        // client that follows changes could not otherwise clear them.
        f.room.setSpeakers({});
        const livekit::SpeakersChanged &stopped = f.last(boris).speakers_changed();
        QCOMPARE(stopped.speakers_size(), 1);
        QCOMPARE(stopped.speakers(0).sid(), anna.toStdString());
        QVERIFY(!stopped.speakers(0).active());
    }
};

QTEST_GUILESS_MAIN(TestSfuRoom)
#include "tst_sfu_room.moc"
