// Received streams to participants and publications: the server's participant updates and the
// subscriber connection's tracks arrive in either order, and every change is reported once.

#include "rtc/rtc_engine.h"
#include "rtc/rtc_roster.h"

#include <QTest>

using namespace orvell::media;
using namespace orvell::media::rtc;

namespace {

// Stands in for the connection side of the roster: every call becomes one line of text, so a test
// can compare both how often something was asked for and in which order.
class Host final : public PublicationHost {
public:
    // Writes the publication's sid with its switch state, so a disabled TR_A1 is recorded as
    // "TR_A1:off".
    void sendTrackSettings(const RtcPublication &publication) override
    {
        settings << publication.sid() +
                        (publication.enabled() ? QStringLiteral(":on") : QStringLiteral(":off"));
    }
    // Writes the level that should be heard, not the stored one: a publication that is off gives 0
    // whatever its volume. A volume of 1.5 on r1 reads "r1=1.5" while enabled and "r1=0" while
    // disabled.
    void applyVolume(const RtcPublication &publication) override
    {
        volumes << publication.remoteTrackId() + QLatin1Char('=') +
                       QString::number(publication.enabled() ? publication.volume() : 0.0);
    }
    // Hands out a new object for any id, so a null videoTrack() in a test comes from the roster's
    // choice and never from this host.
    VideoTrackPtr videoFor(const QString &) override { return std::make_shared<VideoTrack>(); }
    QStringList settings;
    QStringList volumes;
};

::livekit::ParticipantInfo person(const char *sid, const char *identity, uint32_t version,
                                  std::initializer_list<std::pair<const char *, bool>> tracks = {})
{
    ::livekit::ParticipantInfo info;
    info.set_sid(sid);
    info.set_identity(identity);
    // The roster compares versions per participant, so tests raise the number for each update that
    // should count and reuse a low one to play a late arrival.
    info.set_version(version);
    info.set_state(::livekit::ParticipantInfo::ACTIVE);
    for (const auto &[trackSid, muted] : tracks) {
        ::livekit::TrackInfo *track = info.add_tracks();
        track->set_sid(trackSid);
        track->set_muted(muted);
        // The sid's prefix decides the kind: "TR_V1" becomes a camera, while "TR_A1" and anything
        // else becomes a microphone.
        const bool video = QByteArray(trackSid).startsWith("TR_V");
        track->set_type(video ? ::livekit::VIDEO : ::livekit::AUDIO);
        track->set_source(video ? ::livekit::CAMERA : ::livekit::MICROPHONE);
    }
    return info;
}

// Flattens events into texts such as "muted boris", keeping their order, so one comparison checks
// kind, person, count and sequence.
QStringList kinds(const std::vector<RosterEvent> &events)
{
    // Indexed by the event's kind, so the entries must stay in the order of that enum's values; a
    // kind added there needs its name here.
    static const char *names[] = {"subscribed", "unsubscribed", "muted", "unmuted", "disconnected"};
    QStringList list;
    for (const RosterEvent &event : events)
        list << QString::fromLatin1(names[event.kind]) + QLatin1Char(' ') +
                    event.participant->identity();
    return list;
}

} // namespace

// Each roster test builds its own Host and Roster, so nothing carries over between tests. The Host
// is declared first because the roster keeps a pointer to it and must be destroyed before it.
// Events are checked from the return values of the roster's calls, wishes sent outwards from what
// the Host recorded.
class TestRtcRoster : public QObject {
    Q_OBJECT

private slots:
    void streamOwners_data()
    {
        QTest::addColumn<QString>("streamId");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("participant"); // empty: no owner
        QTest::addColumn<QString>("track");
        // With both parts in the stream id the separate track id is not consulted.
        QTest::newRow("packed") << "PA_a|TR_x"
                                << "anything"
                                << "PA_a"
                                << "TR_x";
        // Without a separator the stream id is the participant alone, and the track id fills in
        // the track.
        QTest::newRow("participant only") << "PA_a"
                                          << "TR_x"
                                          << "PA_a"
                                          << "TR_x";
        // A separator with nothing after it makes the id malformed: the usable track id beside it
        // is not taken as a fallback.
        QTest::newRow("no track part") << "PA_a|"
                                       << "TR_x"
                                       << ""
                                       << "";
        QTest::newRow("no participant part") << "|TR_x"
                                             << "TR_x"
                                             << ""
                                             << "";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("stream without track id") << "PA_a"
                                                 << ""
                                                 << ""
                                                 << "";
    }
    void streamOwners()
    {
        QFETCH(QString, streamId);
        QFETCH(QString, trackId);
        QFETCH(QString, participant);
        QFETCH(QString, track);
        const auto owner = streamOwner(streamId, trackId);
        // An empty expected participant stands for no result at all, not for an owner with empty
        // sids.
        QCOMPARE(owner.has_value(), !participant.isEmpty());
        if (owner) {
            QCOMPARE(owner->participantSid, participant);
            QCOMPARE(owner->trackSid, track);
        }
    }

    // Device ids and capture sources come from stored settings and the share picker: only what
    // names a device or a source of this desktop may reach a pipeline description.
    void pipelineInputs_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("device");    // accepted as a device id
        QTest::addColumn<QString>("source"); // the capture it names, empty: none
        QTest::newRow("sound server sink")
            << "alsa_output.pci-0000_00_1f.3.analog-stereo" << true << "";
        QTest::newRow("camera path") << "/dev/video0" << true << "";
        // In a pipeline description "!" links elements, so this text would add an element instead
        // of naming a device.
        QTest::newRow("element smuggled in") << "x ! filesink location=/tmp/x" << false << "";
        QTest::newRow("property smuggled in") << "x\" device=y" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("first screen") << "screen:0" << true << "ximagesrc startx=0";
        // The number after the colon is passed on as the window's xid.
        QTest::newRow("window") << "window:4194311" << true << "ximagesrc xid=4194311";
        QTest::newRow("window with extra") << "window:12 ! fakesink" << false << "";
        // Well formed as an id, yet it names no capture: the two checks are separate, and passing
        // the first does not promise a description.
        QTest::newRow("screen out of range") << "screen:7" << true << "";
        QTest::newRow("unknown kind") << "tab:3" << true << "";
    }
    void pipelineInputs()
    {
        QFETCH(QString, input);
        QFETCH(bool, device);
        QFETCH(QString, source);
        QCOMPARE(isSafeDeviceId(input), device);
        // Only the beginning is compared below, which leaves the rest of the description free to
        // change.
        const QString description = x11CaptureDescription(input);
        if (source.isEmpty())
            QVERIFY(description.isEmpty());
        else
            QVERIFY2(description.startsWith(source), qPrintable(description));
    }

    void announcedThenReceived()
    {
        Host host;
        Roster roster(&host, QStringLiteral("PA_me"));
        // Our own entry yields no events and is not listed, which is why the list holds one
        // participant after the next update. Its track shares the sid TR_A1 with Boris's, so
        // tracks have to be looked up per participant.
        QVERIFY(roster.apply(person("PA_me", "self", 1, {{"TR_A1", false}})).empty());
        QVERIFY(
            roster.apply(person("PA_b", "boris", 1, {{"TR_A1", false}, {"TR_V1", false}})).empty());
        QCOMPARE(roster.ordered().size(), 1);
        auto *boris = roster.participant(QStringLiteral("PA_b"));
        // An announcement creates the publication only; the track is attached when the connection
        // delivers it.
        QVERIFY(!boris->publication(QStringLiteral("TR_A1"))->hasTrack());

        QCOMPARE(kinds(roster.trackArrived(QStringLiteral("r1"), QStringLiteral("PA_b|TR_A1"),
                                           QStringLiteral("TR_A1"))),
                 QStringList{"subscribed boris"});
        auto *audio = boris->publication(QStringLiteral("TR_A1"));
        QCOMPARE(audio->remoteTrackId(), QStringLiteral("r1"));
        QVERIFY(!audio->videoTrack());
        QCOMPARE(kinds(roster.trackArrived(QStringLiteral("r2"), QStringLiteral("PA_b|TR_V1"),
                                           QStringLiteral("TR_V1"))),
                 QStringList{"subscribed boris"});
        QVERIFY(boris->publication(QStringLiteral("TR_V1"))->videoTrack());
        QCOMPARE(roster.byRemoteTrack(QStringLiteral("r2")).first, boris);

        // Our own stream coming back is never a remote participant's.
        QVERIFY(
            roster.trackArrived(QStringLiteral("r9"), QStringLiteral("PA_me|TR_A1"), {}).empty());
        // Dropped outright rather than parked, since no later update would ever claim it.
        QCOMPARE(roster.parked(), 0);
    }

    void receivedBeforeAnnounced()
    {
        Host host;
        Roster roster(&host, QStringLiteral("PA_me"));
        QVERIFY(
            roster.trackArrived(QStringLiteral("r1"), QStringLiteral("PA_v|TR_A1"), {}).empty());
        // The track is held until an update names both its participant and its sid.
        QCOMPARE(roster.parked(), 1);
        // The participant is known before its track is.
        QVERIFY(roster.apply(person("PA_v", "vera", 1)).empty());
        // The same call that announces the track attaches the parked one, so the subscription is
        // reported from apply() here and not from trackArrived().
        QCOMPARE(kinds(roster.apply(person("PA_v", "vera", 2, {{"TR_A1", false}}))),
                 QStringList{"subscribed vera"});
        QCOMPARE(roster.parked(), 0);
        // The stored volume reached the track when it was attached.
        QVERIFY(host.volumes.contains(QStringLiteral("r1=1")));

        // A parked track that goes before it was announced leaves nothing behind.
        QVERIFY(
            roster.trackArrived(QStringLiteral("r2"), QStringLiteral("PA_x|TR_A9"), {}).empty());
        // No event, because a subscription was never reported for it.
        QVERIFY(roster.trackGone(QStringLiteral("r2")).empty());
        QCOMPARE(roster.parked(), 0);
        QVERIFY(roster.apply(person("PA_x", "grisha", 1, {{"TR_A9", false}})).empty());
    }

    void changesReportedOnce()
    {
        Host host;
        Roster roster(&host, QStringLiteral("PA_me"));
        roster.apply(person("PA_b", "boris", 1, {{"TR_A1", false}, {"TR_V1", false}}));
        roster.trackArrived(QStringLiteral("r1"), QStringLiteral("PA_b|TR_A1"), {});
        roster.trackArrived(QStringLiteral("r2"), QStringLiteral("PA_b|TR_V1"), {});

        // Both tracks are listed again, but only the microphone's flag differs from version 1,
        // hence a single event.
        QCOMPARE(
            kinds(roster.apply(person("PA_b", "boris", 2, {{"TR_A1", true}, {"TR_V1", false}}))),
            QStringList{"muted boris"});
        QVERIFY(
            roster.apply(person("PA_b", "boris", 3, {{"TR_A1", true}, {"TR_V1", false}})).empty());
        // A late, older update changes nothing back.
        QVERIFY(
            roster.apply(person("PA_b", "boris", 1, {{"TR_A1", false}, {"TR_V1", false}})).empty());
        // Checks the kept state as well: an old update could otherwise undo the mute without
        // reporting it.
        QVERIFY(roster.participant(QStringLiteral("PA_b"))
                    ->publication(QStringLiteral("TR_A1"))
                    ->muted());
        QCOMPARE(
            kinds(roster.apply(person("PA_b", "boris", 4, {{"TR_A1", false}, {"TR_V1", false}}))),
            QStringList{"unmuted boris"});

        // The camera is unpublished: its received track is reported gone, and the track leaving
        // the connection afterwards adds nothing.
        QCOMPARE(kinds(roster.apply(person("PA_b", "boris", 5, {{"TR_A1", false}}))),
                 QStringList{"unsubscribed boris"});
        // An update carries the full track list, so a track missing from it is removed from the
        // participant.
        QCOMPARE(roster.participant(QStringLiteral("PA_b"))->publications().size(), 1);
        QVERIFY(roster.trackGone(QStringLiteral("r2")).empty());
        // The microphone's track leaves the connection while still announced.
        QCOMPARE(kinds(roster.trackGone(QStringLiteral("r1"))), QStringList{"unsubscribed boris"});
        // Losing the received track does not remove the publication; only an update without the
        // track does.
        QVERIFY(!roster.participant(QStringLiteral("PA_b"))
                     ->publication(QStringLiteral("TR_A1"))
                     ->hasTrack());
    }

    void leaving()
    {
        Host host;
        Roster roster(&host, QStringLiteral("PA_me"));
        roster.apply(person("PA_b", "boris", 1, {{"TR_A1", false}}));
        roster.apply(person("PA_v", "vera", 1));
        roster.trackArrived(QStringLiteral("r1"), QStringLiteral("PA_b|TR_A1"), {});

        auto gone = person("PA_b", "boris", 2);
        // The state alone marks the departure.
        gone.set_state(::livekit::ParticipantInfo::DISCONNECTED);
        const auto events = roster.apply(gone);
        // The track's end comes before the participant's, so handlers see them in that order.
        QCOMPARE(kinds(events), (QStringList{"unsubscribed boris", "disconnected boris"}));
        // Still readable by whoever handles the report, gone from the list.
        QCOMPARE(events.back().participant->identity(), QStringLiteral("boris"));
        QCOMPARE(roster.ordered().size(), 1);
        QVERIFY(!roster.participant(QStringLiteral("PA_b")));
        // Ends the time in which departed participants stay readable, so the events above are not
        // touched after this call.
        roster.releaseDeparted();
        // A repeated farewell finds nobody to remove and reports nothing.
        QVERIFY(roster.apply(gone).empty());

        // Reports those still present: Vera had no received track, so she gives one event, and
        // Boris is not reported a second time.
        QCOMPARE(kinds(roster.clear()), QStringList{"disconnected vera"});
        QVERIFY(roster.ordered().isEmpty());
    }

    void receivingWishes()
    {
        Host host;
        Roster roster(&host, QStringLiteral("PA_me"));
        roster.apply(person("PA_b", "boris", 1, {{"TR_A1", false}}));
        roster.trackArrived(QStringLiteral("r1"), QStringLiteral("PA_b|TR_A1"), {});
        auto *audio =
            roster.participant(QStringLiteral("PA_b"))->publication(QStringLiteral("TR_A1"));
        // Attaching the track already recorded "r1=1"; clearing it leaves only the effects of the
        // calls below.
        host.volumes.clear();
        audio->setVolume(1.5);
        audio->setEnabled(false);
        // Repeating the current state sends neither a setting nor a volume.
        audio->setEnabled(false);
        audio->setVolume(3.0);
        audio->setEnabled(true);
        // The second disable is missing here, so the server hears of real changes only.
        QCOMPARE(host.settings, (QStringList{"TR_A1:off", "TR_A1:on"}));
        // Disabled means silent at once, whatever the volume; the volume is capped at twice.
        QCOMPARE(host.volumes, (QStringList{"r1=1.5", "r1=0", "r1=0", "r1=2"}));
    }
};

// The Q_OBJECT class lives in this source file, so its generated moc code has to be included after
// it, or the test does not link.
QTEST_MAIN(TestRtcRoster)
#include "tst_rtc_roster.moc"
