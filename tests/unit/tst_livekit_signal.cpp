// The codec against frames from an independent encoder: the protocol's own JavaScript bindings
// (@livekit/protocol 1.54.1 from npm). Each recorded frame below is what its
// SignalResponse/SignalRequest toBinary() produced for the same values the matching builder here
// sets, so a wrong field number, type or name in our .proto shows up as a mismatch. Our encoding
// of each request was also read back by those bindings and compared equal to the original.

#include "livekit/signal_codec.h"

#include <QRandomGenerator>
#include <QTest>
#include <google/protobuf/util/message_differencer.h>

namespace lk = ::livekit;
using namespace orvell::media::livekit;

// Runs the signalling codec and the join URL builder through Qt Test. Recorded hex frames become
// bytes through frame() and are paired, row by row, with protobuf messages built by hand; the slot
// that shares a _data slot's name then decodes or encodes each row and compares the two. A
// recorded frame and its builder describe one value, so changing either means changing the other.
// The remaining slots feed in unknown, broken, truncated and randomly damaged bytes, and check
// both the error code and what is left in the message. The metatype declarations let messages,
// errors and parameters travel through test table columns.
Q_DECLARE_METATYPE(lk::SignalResponse)
Q_DECLARE_METATYPE(lk::SignalRequest)
Q_DECLARE_METATYPE(orvell::media::livekit::DecodeError)
Q_DECLARE_METATYPE(orvell::media::livekit::JoinParams)

namespace {

// clang-format off
constexpr char kResponseJoin[] =
    "0afb020a2d0a08524d5f6c6f62627912056c6f62627918ac022880e2cfaa06420d7b22746f706963223a2278"
    "227d4802701412260a0650415f616461120361646118013081e2cfaa064a034164615a0a0801100118014a02"
    "02011ab9010a0650415f626f621203626f621802222b0a0954525f626f626d69631a0a6d6963726f70686f6e"
    "6548025a09617564696f2f7265646201319a01010322630a0954525f626f6263616d10011a0663616d657261"
    "200128800a30d00538014801520d10c00218b40120f093093a0171520f080210800a18d00520a0e1673a0166"
    "5a09766964656f2f5650386a150a09766964656f2f5650381201321a0563616d2d314a03426f62500368017a"
    "0d0a04726f6c65120567756573742205312e382e342a440a217475726e3a3132372e302e302e313a33343738"
    "3f7472616e73706f72743d7564700a137374756e3a3132372e302e302e313a33343738120275311a06736563"
    "726574300142021802500f5805620f1205312e382e3418102a044e445f31";
constexpr char kResponseOffer[] =
    "1a82010a056f666665721267763d300d0a6f3d2d2031203220494e20495034203132372e302e302e310d0a73"
    "3d2d0d0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544502f54"
    "4c532f5254502f5341565046203131310d0a613d6d69643a300d0a1807220e0a0131120954525f626f626d69"
    "63";
constexpr char kResponseAnswer[] =
    "12730a06616e737765721267763d300d0a6f3d2d2033203420494e20495034203132372e302e302e310d0a73"
    "3d2d0d0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544502f54"
    "4c532f5254502f5341565046203131310d0a613d6d69643a300d0a1801";
constexpr char kResponseTrickle[] =
    "22680a647b2263616e646964617465223a2263616e6469646174653a31203120756470203231333037303634"
    "3331203132372e302e302e312035303030302074797020686f7374222c227364704d6964223a2230222c2273"
    "64704d4c696e65496e646578223a307d1001";
constexpr char kResponseUpdate[] =
    "2a160a140a0650415f626f621203626f6218035005800101";
constexpr char kResponseTrackPublished[] =
    "32250a056d69632d31121c0a0954525f6164616d69631a0a6d6963726f70686f6e654802620130";
constexpr char kResponseLeave[] =
    "4206080110031801";
constexpr char kResponseMute[] =
    "4a0d0a0954525f6164616d69631001";
constexpr char kResponseSpeakersChanged[] =
    "521b0a0f0a0650415f626f62150000403f18010a080a0650415f616461";
constexpr char kResponseRoomUpdate[] =
    "5a220a200a08524d5f6c6f62627912056c6f62627942096e657720746f70696348035802";
constexpr char kResponseConnectionQuality[] =
    "621d0a0f0a0650415f626f6210021d000090400a0a0a0650415f6164611003";
constexpr char kResponseStreamStateUpdate[] =
    "6a170a150a0650415f626f62120954525f626f6263616d1801";
constexpr char kResponseSubscribedQualityUpdate[] =
    "721a0a0954525f61646163616d1a0d0a037670381202100112020802";
constexpr char kResponseRefreshToken[] =
    "82012c65794a68624763694f694a49557a49314e694a392e65794a7a645749694f694a685a47456966512e63"
    "326c6e";
constexpr char kResponseTrackUnpublished[] =
    "8a010b0a0954525f61646163616d";
constexpr char kResponsePong[] =
    "9001fbd095ffbc31";
constexpr char kResponseReconnect[] =
    "9a014c0a440a217475726e3a3132372e302e302e313a333437383f7472616e73706f72743d7564700a137374"
    "756e3a3132372e302e302e313a33343738120275311a06736563726574120228012003";
constexpr char kResponsePongResp[] =
    "a2010e08fbd095ffbc311096d195ffbc31";
// Holds a kind that lk::SignalResponse has no member for. It has no row in the decode table and
// serves only the test for unknown kinds.
constexpr char kResponseTrackSubscribed[] =
    "ba010b0a0954525f6164616d6963";
// No builder matches this frame, because it holds participant fields that our .proto cannot set.
// It is checked by decoding it, encoding the result and comparing with these same bytes.
constexpr char kResponseJoinExtra[] =
    "0a1812140a0650415f616461120361646192010101a001015805";
constexpr char kRequestOffer[] =
    "0a7e0a056f666665721267763d300d0a6f3d2d2031203220494e20495034203132372e302e302e310d0a733d"
    "2d0d0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544502f544c"
    "532f5254502f5341565046203131310d0a613d6d69643a300d0a1801220a0a013012056d69632d31";
constexpr char kRequestAnswer[] =
    "12730a06616e737765721267763d300d0a6f3d2d2033203420494e20495034203132372e302e302e310d0a73"
    "3d2d0d0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544502f54"
    "4c532f5254502f5341565046203131310d0a613d6d69643a300d0a1807";
constexpr char kRequestTrickle[] =
    "1a660a647b2263616e646964617465223a2263616e6469646174653a31203120756470203231333037303634"
    "3331203132372e302e302e312035303030302074797020686f7374222c227364704d6964223a2230222c2273"
    "64704d4c696e65496e646578223a307d";
constexpr char kRequestTrickleFinal[] =
    "1a0410011801";
constexpr char kRequestAddTrackAudio[] =
    "221b0a056d69632d31120a6d6963726f70686f6e6540028a0103030402";
constexpr char kRequestAddTrackScreen[] =
    "22520a0873637265656e2d31120673637265656e180120800f28b808300140034a0a10c007189c042080ea30"
    "4a0d080210800f18b80820c08db701520f0a03767038120873637265656e2d3152060a0468323634";
constexpr char kRequestMute[] =
    "2a0d0a0954525f6164616d69631001";
constexpr char kRequestSubscription[] =
    "32220a0954525f626f6263616d10011a130a0650415f626f62120954525f626f6263616d";
constexpr char kRequestTrackSetting[] =
    "3a150a0954525f626f6263616d200128800530e802381e";
constexpr char kRequestLeave[] =
    "42021001";
constexpr char kRequestUpdateLayers[] =
    "52130a0954525f61646163616d120610c00218b401";
constexpr char kRequestSyncState[] =
    "62aa020a730a06616e737765721267763d300d0a6f3d2d2033203420494e20495034203132372e302e302e31"
    "0d0a733d2d0d0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544"
    "502f544c532f5254502f5341565046203131310d0a613d6d69643a300d0a1807120d0a0954525f626f626d69"
    "6310011a160a056d69632d31120d0a0954525f6164616d69634802220d0a095f72656c6961626c6510012a72"
    "0a056f666665721267763d300d0a6f3d2d2031203220494e20495034203132372e302e302e310d0a733d2d0d"
    "0a743d3020300d0a613d67726f75703a42554e444c4520300d0a6d3d617564696f2039205544502f544c532f"
    "5254502f5341565046203131310d0a613d6d69643a300d0a1807320954525f626f6263616d";
constexpr char kRequestPing[] =
    "70fbd095ffbc31";
constexpr char kRequestPingReq[] =
    "82010908fbd095ffbc31102a";
// clang-format on

QByteArray frame(const char *hex)
{
    // fromHex skips characters that are not hex digits instead of failing, so a typing mistake in
    // a constant shows up later as a decode error or a mismatch, not here.
    return QByteArray::fromHex(hex);
}

// Returns an empty string when the messages are equal, otherwise a readable list of the differing
// fields. Callers test for emptiness and print the text on failure. The default comparison also
// counts unknown fields, so a value that landed under an undeclared field number is reported too.
template <typename Message>
QString differences(const Message &actual, const Message &expected)
{
    std::string report;
    google::protobuf::util::MessageDifferencer differ;
    // The report target has to be set before Compare, which fills it while walking the fields.
    differ.ReportDifferencesToString(&report);
    if (differ.Compare(actual, expected)) {
        return {};
    }
    return QString::fromStdString(report);
}

// The recorded frames contain this text byte for byte, including each CRLF and the last one. Any
// edit here breaks the offer rows and sync_state.
const char kSdpOffer[] = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
                         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n";
const char kSdpAnswer[] = "v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n";
// Two raw literals joined into one line of JSON with no break between them. The codec carries it
// as a plain string, so key order and spacing have to match the recording as well.
const char kCandidate[] = R"({"candidate":"candidate:1 1 udp 2130706431 127.0.0.1 50000 typ host",)"
                          R"("sdpMid":"0","sdpMLineIndex":0})";

// Shared by the join and reconnect messages, so a change to these values affects both recordings.
// Both URLs go into one server entry, and their order counts in the comparison.
void setIceServers(google::protobuf::RepeatedPtrField<lk::ICEServer> *servers)
{
    lk::ICEServer *server = servers->Add();
    server->add_urls("turn:127.0.0.1:3478?transport=udp");
    server->add_urls("stun:127.0.0.1:3478");
    server->set_username("u1");
    server->set_credential("secret");
}

// The offer and answer rows use ids in pairs: the request offer and the response answer carry 1,
// the response offer and the request answer carry 7.
void setDescription(lk::SessionDescription *description, const char *type, const char *sdp,
                    uint32_t id)
{
    description->set_type(type);
    description->set_sdp(sdp);
    description->set_id(id);
}

// Appends a layer and returns it so that a caller can set further fields in the same statement.
// The container owns the layer, so the pointer must not outlive the message. A bitrate of 0 is the
// protobuf default and adds nothing to the encoded frame, which is what the update_layers row
// relies on.
lk::VideoLayer *addLayer(google::protobuf::RepeatedPtrField<lk::VideoLayer> *layers,
                         lk::VideoQuality quality, uint32_t width, uint32_t height,
                         uint32_t bitrate = 0)
{
    lk::VideoLayer *layer = layers->Add();
    layer->set_quality(quality);
    layer->set_width(width);
    layer->set_height(height);
    layer->set_bitrate(bitrate);
    return layer;
}

// Builds the richest message here: a room, the local participant, a second participant with an
// audio and a simulcast video track, and the connection settings. The pointers taken along the way
// all refer to parts owned by response, and none of them is used after it is returned.
lk::SignalResponse joinResponse()
{
    lk::SignalResponse response;
    lk::JoinResponse *join = response.mutable_join();
    lk::Room *room = join->mutable_room();
    room->set_sid("RM_lobby");
    room->set_name("lobby");
    room->set_empty_timeout(300);
    room->set_departure_timeout(20);
    room->set_creation_time(1700000000);
    room->set_num_participants(2);
    room->set_metadata(R"({"topic":"x"})");

    lk::ParticipantInfo *self = join->mutable_participant();
    self->set_sid("PA_ada");
    self->set_identity("ada");
    self->set_name("Ada");
    self->set_state(lk::ParticipantInfo::JOINED);
    self->set_joined_at(1700000001);
    lk::ParticipantPermission *permission = self->mutable_permission();
    permission->set_can_subscribe(true);
    permission->set_can_publish(true);
    permission->set_can_publish_data(true);
    permission->add_can_publish_sources(lk::MICROPHONE);
    permission->add_can_publish_sources(lk::CAMERA);

    lk::ParticipantInfo *bob = join->add_other_participants();
    bob->set_sid("PA_bob");
    bob->set_identity("bob");
    bob->set_name("Bob");
    bob->set_state(lk::ParticipantInfo::ACTIVE);
    bob->set_version(3);
    bob->set_is_publisher(true);
    (*bob->mutable_attributes())["role"] = "guest";
    lk::TrackInfo *mic = bob->add_tracks();
    mic->set_sid("TR_bobmic");
    mic->set_type(lk::AUDIO);
    mic->set_name("microphone");
    mic->set_source(lk::MICROPHONE);
    mic->set_mime_type("audio/red");
    mic->set_mid("1");
    mic->add_audio_features(lk::TF_ECHO_CANCELLATION);
    lk::TrackInfo *cam = bob->add_tracks();
    cam->set_sid("TR_bobcam");
    cam->set_type(lk::VIDEO);
    cam->set_name("camera");
    cam->set_source(lk::CAMERA);
    cam->set_width(1280);
    cam->set_height(720);
    cam->set_muted(true);
    cam->set_mime_type("video/VP8");
    cam->set_simulcast(true);
    // The rid is set through the returned pointer because addLayer has no parameter for it; the
    // other rows that use the helper leave it empty.
    addLayer(cam->mutable_layers(), lk::LOW, 320, 180, 150000)->set_rid("q");
    addLayer(cam->mutable_layers(), lk::HIGH, 1280, 720, 1700000)->set_rid("f");
    lk::SimulcastCodecInfo *codec = cam->add_codecs();
    codec->set_mime_type("video/VP8");
    codec->set_mid("2");
    codec->set_cid("cam-1");

    join->set_server_version("1.8.4");
    setIceServers(join->mutable_ice_servers());
    join->set_subscriber_primary(true);
    join->set_ping_timeout(15);
    join->set_ping_interval(5);
    lk::ServerInfo *server = join->mutable_server_info();
    server->set_version("1.8.4");
    server->set_protocol(16);
    server->set_node_id("ND_1");
    join->mutable_client_configuration()->set_resume_connection(lk::ENABLED);
    return response;
}

} // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data only fills the
// table for the slot with the same name before it. Renaming one of a pair without the other leaves
// the test without its rows.
class TstLivekitSignal : public QObject {
    Q_OBJECT

private slots:
    void decodesRecordedResponses_data();
    void decodesRecordedResponses();
    void encodesRequestsAsTheReferenceClientDoes_data();
    void encodesRequestsAsTheReferenceClientDoes();
    void keepsFieldsItDoesNotDeclare();
    void reportsKindsItDoesNotSpeak();
    void rejectsBrokenFrames_data();
    void rejectsBrokenFrames();
    void everyTruncationIsAnError();
    void survivesCorruptedFrames();
    void refusesRequestsItCannotSend();
    void joinUrl_data();
    void joinUrl();
};

// Each row streams its values in the order in which the columns were added, and the test fetches
// them by the names given here, so both must stay in step with decodesRecordedResponses().
void TstLivekitSignal::decodesRecordedResponses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<lk::SignalResponse>("expected");

    QTest::newRow("join") << frame(kResponseJoin) << joinResponse();

    // One message is reused for the whole table. Streaming it into a row stores a copy, so the
    // Clear() before the next row does not disturb the rows already added. Clear() also ends the
    // life of the submessages, so pointers such as offer must not be used after it.
    lk::SignalResponse r;
    lk::SessionDescription *offer = r.mutable_offer();
    setDescription(offer, "offer", kSdpOffer, 7);
    (*offer->mutable_mid_to_track_id())["1"] = "TR_bobmic";
    QTest::newRow("offer") << frame(kResponseOffer) << r;

    r.Clear();
    setDescription(r.mutable_answer(), "answer", kSdpAnswer, 1);
    QTest::newRow("answer") << frame(kResponseAnswer) << r;

    r.Clear();
    r.mutable_trickle()->set_candidateinit(kCandidate);
    r.mutable_trickle()->set_target(lk::SUBSCRIBER);
    QTest::newRow("trickle") << frame(kResponseTrickle) << r;

    r.Clear();
    lk::ParticipantInfo *gone = r.mutable_update()->add_participants();
    gone->set_sid("PA_bob");
    gone->set_identity("bob");
    gone->set_state(lk::ParticipantInfo::DISCONNECTED);
    gone->set_version(5);
    gone->set_disconnect_reason(lk::CLIENT_INITIATED);
    QTest::newRow("update") << frame(kResponseUpdate) << r;

    r.Clear();
    r.mutable_track_published()->set_cid("mic-1");
    lk::TrackInfo *track = r.mutable_track_published()->mutable_track();
    track->set_sid("TR_adamic");
    track->set_type(lk::AUDIO);
    track->set_source(lk::MICROPHONE);
    track->set_name("microphone");
    track->set_mid("0");
    QTest::newRow("track_published") << frame(kResponseTrackPublished) << r;

    r.Clear();
    r.mutable_leave()->set_can_reconnect(true);
    r.mutable_leave()->set_reason(lk::SERVER_SHUTDOWN);
    r.mutable_leave()->set_action(lk::LeaveRequest::RESUME);
    QTest::newRow("leave") << frame(kResponseLeave) << r;

    r.Clear();
    r.mutable_mute()->set_sid("TR_adamic");
    r.mutable_mute()->set_muted(true);
    QTest::newRow("mute") << frame(kResponseMute) << r;

    r.Clear();
    lk::SpeakerInfo *speaking = r.mutable_speakers_changed()->add_speakers();
    speaking->set_sid("PA_bob");
    // 0.75 and the 4.5 used for the quality score are exact in binary floating point, so they can
    // be compared for equality without a tolerance.
    speaking->set_level(0.75f);
    speaking->set_active(true);
    // Only the sid is set. Level and activity stay at their defaults, which checks that fields
    // absent from the frame read as zero and false.
    r.mutable_speakers_changed()->add_speakers()->set_sid("PA_ada");
    QTest::newRow("speakers_changed") << frame(kResponseSpeakersChanged) << r;

    r.Clear();
    lk::Room *room = r.mutable_room_update()->mutable_room();
    room->set_sid("RM_lobby");
    room->set_name("lobby");
    room->set_metadata("new topic");
    room->set_num_participants(3);
    room->set_num_publishers(2);
    QTest::newRow("room_update") << frame(kResponseRoomUpdate) << r;

    r.Clear();
    lk::ConnectionQualityInfo *quality = r.mutable_connection_quality()->add_updates();
    quality->set_participant_sid("PA_bob");
    quality->set_quality(lk::EXCELLENT);
    quality->set_score(4.5f);
    // The pointer is moved on to a second entry, this one without a score, so the row covers an
    // entry with a score and one without.
    quality = r.mutable_connection_quality()->add_updates();
    quality->set_participant_sid("PA_ada");
    quality->set_quality(lk::LOST);
    QTest::newRow("connection_quality") << frame(kResponseConnectionQuality) << r;

    r.Clear();
    lk::StreamStateInfo *state = r.mutable_stream_state_update()->add_stream_states();
    state->set_participant_sid("PA_bob");
    state->set_track_sid("TR_bobcam");
    state->set_state(lk::PAUSED);
    QTest::newRow("stream_state_update") << frame(kResponseStreamStateUpdate) << r;

    r.Clear();
    r.mutable_subscribed_quality_update()->set_track_sid("TR_adacam");
    lk::SubscribedCodec *codec = r.mutable_subscribed_quality_update()->add_subscribed_codecs();
    codec->set_codec("vp8");
    // The two entries complement each other: the first sets only the enabled flag, the second only
    // the quality. Whatever is not set has to come back as the default, and the entries must keep
    // their order.
    codec->add_qualities()->set_enabled(true);
    codec->add_qualities()->set_quality(lk::HIGH);
    QTest::newRow("subscribed_quality_update") << frame(kResponseSubscribedQualityUpdate) << r;

    r.Clear();
    r.set_refresh_token("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhZGEifQ.c2ln");
    QTest::newRow("refresh_token") << frame(kResponseRefreshToken) << r;

    r.Clear();
    r.mutable_track_unpublished()->set_track_sid("TR_adacam");
    QTest::newRow("track_unpublished") << frame(kResponseTrackUnpublished) << r;

    r.Clear();
    // A millisecond value far above 4294967295, the largest 32-bit number, so a field declared too
    // narrow would lose its upper part and fail the row.
    r.set_pong(1700000000123);
    QTest::newRow("pong") << frame(kResponsePong) << r;

    r.Clear();
    setIceServers(r.mutable_reconnect()->mutable_ice_servers());
    r.mutable_reconnect()->set_last_message_seq(3);
    r.mutable_reconnect()->mutable_client_configuration()->set_force_relay(lk::DISABLED);
    QTest::newRow("reconnect") << frame(kResponseReconnect) << r;

    r.Clear();
    // The two timestamps differ by 27 ms (150 - 123 in the last digits), so swapping the two
    // fields would not go unnoticed.
    r.mutable_pong_resp()->set_last_ping_timestamp(1700000000123);
    r.mutable_pong_resp()->set_timestamp(1700000000150);
    QTest::newRow("pong_resp") << frame(kResponsePongResp) << r;
}

// Runs once per row. The decode must succeed first; only then are the contents compared.
void TstLivekitSignal::decodesRecordedResponses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(lk::SignalResponse, expected);

    const DecodedResponse decoded = decodeResponse(bytes);
    QVERIFY2(decoded.ok(), qPrintable(describe(decoded.error)));
    // Comparing the kind first makes a frame that landed in the wrong member of the oneof fail
    // with two case numbers instead of a long list of fields.
    QCOMPARE(decoded.message.message_case(), expected.message_case());
    const QString diff = differences(decoded.message, expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Here the message is the input and the recording the expected output. The comparison is on bytes,
// so these rows depend on field order and on default values being left out, not just on equal
// content.
void TstLivekitSignal::encodesRequestsAsTheReferenceClientDoes_data()
{
    QTest::addColumn<lk::SignalRequest>("request");
    QTest::addColumn<QByteArray>("recorded");

    lk::SignalRequest r;
    // The offer gets a single track mapping. Protobuf does not promise an order for map entries,
    // so a second one could make the byte comparison unstable.
    setDescription(r.mutable_offer(), "offer", kSdpOffer, 1);
    (*r.mutable_offer()->mutable_mid_to_track_id())["0"] = "mic-1";
    QTest::newRow("offer") << r << frame(kRequestOffer);

    r.Clear();
    setDescription(r.mutable_answer(), "answer", kSdpAnswer, 7);
    QTest::newRow("answer") << r << frame(kRequestAnswer);

    r.Clear();
    r.mutable_trickle()->set_candidateinit(kCandidate);
    r.mutable_trickle()->set_target(lk::PUBLISHER);
    QTest::newRow("trickle") << r << frame(kRequestTrickle);

    // A final trickle has no candidate text at all, only the target and the flag.
    r.Clear();
    r.mutable_trickle()->set_target(lk::SUBSCRIBER);
    r.mutable_trickle()->set_final(true);
    QTest::newRow("trickle, final") << r << frame(kRequestTrickleFinal);

    r.Clear();
    lk::AddTrackRequest *add = r.mutable_add_track();
    add->set_cid("mic-1");
    add->set_name("microphone");
    add->set_type(lk::AUDIO);
    add->set_source(lk::MICROPHONE);
    // Repeated values are written in the order in which they are added, so reordering these three
    // calls changes the bytes.
    add->add_audio_features(lk::TF_ECHO_CANCELLATION);
    add->add_audio_features(lk::TF_NOISE_SUPPRESSION);
    add->add_audio_features(lk::TF_AUTO_GAIN_CONTROL);
    QTest::newRow("add_track, microphone") << r << frame(kRequestAddTrackAudio);

    r.Clear();
    // The pointer has to be fetched again: Clear() dropped the add_track message that it referred
    // to, even though this row uses the same kind.
    add = r.mutable_add_track();
    add->set_cid("screen-1");
    add->set_name("screen");
    add->set_type(lk::VIDEO);
    add->set_source(lk::SCREEN_SHARE);
    add->set_width(1920);
    add->set_height(1080);
    add->set_muted(true);
    addLayer(add->mutable_layers(), lk::LOW, 960, 540, 800000);
    addLayer(add->mutable_layers(), lk::HIGH, 1920, 1080, 3000000);
    add->add_simulcast_codecs()->set_codec("vp8");
    // Index 0 reaches back to the vp8 entry just added. The h264 entry below gets no cid, so the
    // row covers a codec with one and a codec without.
    add->mutable_simulcast_codecs(0)->set_cid("screen-1");
    add->add_simulcast_codecs()->set_codec("h264");
    QTest::newRow("add_track, simulcast screen") << r << frame(kRequestAddTrackScreen);

    r.Clear();
    r.mutable_mute()->set_sid("TR_adamic");
    r.mutable_mute()->set_muted(true);
    QTest::newRow("mute") << r << frame(kRequestMute);

    r.Clear();
    r.mutable_subscription()->add_track_sids("TR_bobcam");
    r.mutable_subscription()->set_subscribe(true);
    lk::ParticipantTracks *tracks = r.mutable_subscription()->add_participant_tracks();
    tracks->set_participant_sid("PA_bob");
    tracks->add_track_sids("TR_bobcam");
    QTest::newRow("subscription") << r << frame(kRequestSubscription);

    r.Clear();
    lk::UpdateTrackSettings *settings = r.mutable_track_setting();
    settings->add_track_sids("TR_bobcam");
    settings->set_quality(lk::MEDIUM);
    settings->set_width(640);
    settings->set_height(360);
    settings->set_fps(30);
    QTest::newRow("track_setting") << r << frame(kRequestTrackSetting);

    r.Clear();
    r.mutable_leave()->set_reason(lk::CLIENT_INITIATED);
    r.mutable_leave()->set_action(lk::LeaveRequest::DISCONNECT);
    QTest::newRow("leave") << r << frame(kRequestLeave);

    r.Clear();
    r.mutable_update_layers()->set_track_sid("TR_adacam");
    addLayer(r.mutable_update_layers()->mutable_layers(), lk::LOW, 320, 180);
    QTest::newRow("update_layers") << r << frame(kRequestUpdateLayers);

    r.Clear();
    // Nests several messages that are also tested alone, such as an answer, a subscription and a
    // published track, so it also shows that they encode properly inside a parent.
    lk::SyncState *sync = r.mutable_sync_state();
    setDescription(sync->mutable_answer(), "answer", kSdpAnswer, 7);
    sync->mutable_subscription()->add_track_sids("TR_bobmic");
    sync->mutable_subscription()->set_subscribe(true);
    lk::TrackPublishedResponse *published = sync->add_publish_tracks();
    published->set_cid("mic-1");
    published->mutable_track()->set_sid("TR_adamic");
    published->mutable_track()->set_type(lk::AUDIO);
    published->mutable_track()->set_source(lk::MICROPHONE);
    lk::DataChannelInfo *channel = sync->add_data_channels();
    channel->set_label("_reliable");
    channel->set_id(1);
    channel->set_target(lk::PUBLISHER);
    // Setting the offer after the data channels is harmless: the encoder writes fields by number,
    // not in the order of the setter calls.
    setDescription(sync->mutable_offer(), "offer", kSdpOffer, 7);
    sync->add_track_sids_disabled("TR_bobcam");
    QTest::newRow("sync_state") << r << frame(kRequestSyncState);

    r.Clear();
    r.set_ping(1700000000123);
    QTest::newRow("ping") << r << frame(kRequestPing);

    r.Clear();
    r.mutable_ping_req()->set_timestamp(1700000000123);
    r.mutable_ping_req()->set_rtt(42);
    QTest::newRow("ping_req") << r << frame(kRequestPingReq);
}

// Checks both directions for each row: our encoding has to equal the recording byte for byte, and
// the recording has to decode back into the message that was built.
void TstLivekitSignal::encodesRequestsAsTheReferenceClientDoes()
{
    QFETCH(lk::SignalRequest, request);
    QFETCH(QByteArray, recorded);

    // encodeRequest returns an empty optional when it refuses a message, so this must be checked
    // before the value is dereferenced.
    const std::optional<QByteArray> encoded = encodeRequest(request);
    QVERIFY(encoded);
    QCOMPARE(encoded->toHex(), recorded.toHex());

    // The loopback server reads what the reference client sends.
    const DecodedRequest decoded = decodeRequest(recorded);
    QVERIFY2(decoded.ok(), qPrintable(describe(decoded.error)));
    const QString diff = differences(decoded.message, request);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TstLivekitSignal::keepsFieldsItDoesNotDeclare()
{
    // A newer server's participant carries fields we leave out of our .proto. They must neither
    // fail the decode nor get lost when the message is passed back (SyncState echoes server data).
    const QByteArray recorded = frame(kResponseJoinExtra);
    const DecodedResponse decoded = decodeResponse(recorded);
    QVERIFY2(decoded.ok(), qPrintable(describe(decoded.error)));
    const lk::ParticipantInfo &self = decoded.message.join().participant();
    QCOMPARE(self.identity(), "ada");
    QCOMPARE(decoded.message.join().ping_interval(), 5);
    // The count of 2 covers just the participant's own unknown fields. If one of them is later
    // declared in the .proto, it stops being unknown and this number has to go down.
    QCOMPARE(self.GetReflection()->GetUnknownFields(self).field_count(), 2);

    const std::optional<QByteArray> again = encodeResponse(decoded.message);
    QVERIFY(again);
    // Equal bytes are possible because the protobuf encoder writes unknown fields after the known
    // ones, and in this recording the two extra fields also come last in the participant.
    QCOMPARE(again->toHex(), recorded.toHex());
}

void TstLivekitSignal::reportsKindsItDoesNotSpeak()
{
    // The frame's tag is ba 01, which as a varint is 58 + 128 = 186. Shifted right by three bits
    // that gives field 23, and the low bits give wire type 2, a length-delimited value. The frame
    // is well formed, so the result is UnknownKind with that number rather than Malformed.
    const DecodedResponse decoded = decodeResponse(frame(kResponseTrackSubscribed));
    QCOMPARE(decoded.error, DecodeError::UnknownKind);
    QCOMPARE(decoded.unknownField, 23);
    QVERIFY(!decoded.ok());
}

// Each row must give the same error from the response and the request decoder, because the test
// runs both. A new row therefore has to be broken for both message types, not only for one.
void TstLivekitSignal::rejectsBrokenFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<DecodeError>("error");

    QTest::newRow("empty") << QByteArray() << DecodeError::EmptyFrame;
    // One byte over the limit. A run of zero bytes would also fail as malformed, so this row
    // passes only if the size is checked before the parser sees the data.
    QTest::newRow("over the size limit")
        << QByteArray(kMaxFrameBytes + 1, '\0') << DecodeError::FrameTooLarge;
    // A lone tag, its value missing.
    QTest::newRow("tag only") << QByteArray::fromHex("08") << DecodeError::Malformed;
    // Each ff has its continuation bit set, so the number after the tag never reaches a last byte.
    QTest::newRow("varint never ends")
        << QByteArray::fromHex("90 01 ff ff ff ff ff ff ff ff ff ff ff") << DecodeError::Malformed;
    // The tag announces a value of 5 bytes, but only 2 follow.
    QTest::newRow("length past the end")
        << QByteArray::fromHex("0a 05 0a 03") << DecodeError::Malformed;
    // The length decodes to 2147483647, the largest signed 32-bit number, with a single byte
    // behind it. Adding it to a position in 32-bit arithmetic would overflow instead of failing
    // the bounds check.
    QTest::newRow("length near 2 GiB")
        << QByteArray::fromHex("0a ff ff ff ff 07 00") << DecodeError::Malformed;
    // A tag of 0 means field number 0, which protobuf does not allow; numbers start at 1.
    QTest::newRow("field number zero") << QByteArray::fromHex("00 01") << DecodeError::Malformed;
    // 0f is field 1 with wire type 7, and protobuf defines only types 0 to 5.
    QTest::newRow("wire type 7") << QByteArray::fromHex("0f 01") << DecodeError::Malformed;
    // 0b opens a group for field 1 and 08 01 is a complete field inside it, but the closing 0c is
    // missing.
    QTest::newRow("group never closed")
        << QByteArray::fromHex("0b 08 01") << DecodeError::Malformed;
    // 0c closes a group for field 1 while none is open.
    QTest::newRow("group closed, never opened")
        << QByteArray::fromHex("0c") << DecodeError::Malformed;
    // refresh_token holding bytes that are not UTF-8.
    QTest::newRow("string not UTF-8")
        << QByteArray::fromHex("82 01 02 c3 28") << DecodeError::Malformed;
    // A group is read recursively even where the field is unknown; closed properly, only the
    // parser's nesting limit stands between this and the end of the stack.
    QTest::newRow("groups nested 100000 deep")
        << QByteArray(100000, '\x0b') + QByteArray(100000, '\x0c') << DecodeError::Malformed;
}

void TstLivekitSignal::rejectsBrokenFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(DecodeError, error);

    const DecodedResponse response = decodeResponse(bytes);
    QCOMPARE(response.error, error);
    // A size of 0 means that neither known nor unknown fields remain, so a caller can't pick up
    // half a message from a rejected frame.
    QCOMPARE(response.message.ByteSizeLong(), size_t(0));
    // The bytes can fail for a different reason here. In the row with invalid UTF-8, field 16 is
    // the ping_req message in a request, not a string, so c3 28 is read as a tag instead: 67 + 40
    // * 128 = 5187, the start of a group for field 648 that is never closed.
    QCOMPARE(decodeRequest(bytes).error, error);
}

void TstLivekitSignal::everyTruncationIsAnError()
{
    // Each recorded frame is a single top-level field, so every strict prefix cuts a value short.
    for (const char *hex : {kResponseJoin, kResponseReconnect, kRequestSyncState}) {
        const QByteArray whole = frame(hex);
        // Length 0 is left out because an empty frame has an error code of its own, and the full
        // length is left out because it is valid for one of the two decoders.
        for (qsizetype length = 1; length < whole.size(); ++length) {
            const QByteArray prefix = whole.first(length);
            // The message names the prefix length, which the bare comparison would not show.
            QVERIFY2(decodeResponse(prefix).error == DecodeError::Malformed,
                     qPrintable(QStringLiteral("%1 of %2 bytes").arg(length).arg(whole.size())));
            // Request and response frames go through both decoders. The outer value is cut short
            // either way, so the kind of message makes no difference to the result.
            QVERIFY(decodeRequest(prefix).error == DecodeError::Malformed);
        }
    }
}

void TstLivekitSignal::survivesCorruptedFrames()
{
    // Random damage to real frames reaches far deeper into the parser than random bytes alone.
    // Whatever comes out must be consistent: a message only on success, a field number for an
    // unknown kind.
    QRandomGenerator random(20261218);
    const QList<QByteArray> originals = {frame(kResponseJoin), frame(kResponseOffer),
                                         frame(kResponseSubscribedQualityUpdate),
                                         frame(kResponseReconnect)};
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // Every fourth round, 5000 of the 20000, uses purely random bytes; the other 15000 damage
        // a recorded frame.
        if (round % 4 == 0) {
            // The upper bound is exclusive, so the length runs from 1 to 299 and the frame is
            // never empty.
            bytes.resize(random.bounded(1, 300));
            for (char &byte : bytes) {
                byte = char(random.bounded(256));
            }
        } else {
            // The assignment shares data with the original, and the first write through the
            // non-const index below makes a private copy, so damage doesn't build up from round to
            // round.
            bytes = originals[random.bounded(originals.size())];
            // Replaces 1 to 5 bytes. The same position can be drawn twice, and a new byte can
            // equal the old one, so an undamaged frame is possible and success has to be an
            // accepted result.
            for (int flips = random.bounded(1, 6); flips > 0; --flips) {
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            }
        }
        const DecodedResponse decoded = decodeResponse(bytes);
        switch (decoded.error) {
        case DecodeError::None:
            // Success promises a usable kind. A frame that parses but sets no member of the oneof
            // must not be reported as None.
            QVERIFY(decoded.message.message_case() != lk::SignalResponse::MESSAGE_NOT_SET);
            break;
        case DecodeError::UnknownKind:
            // Protobuf field numbers start at 1, so 0 would mean that the decoder reported an
            // unknown kind without saying which.
            QVERIFY(decoded.unknownField > 0);
            break;
        case DecodeError::Malformed:
            QCOMPARE(decoded.message.ByteSizeLong(), size_t(0));
            break;
        // Neither can happen with the lengths used here, so reaching this point means that the
        // decoder misjudged the size.
        case DecodeError::EmptyFrame:
        case DecodeError::FrameTooLarge:
            QFAIL("a non-empty frame below the limit");
        }
    }
}

void TstLivekitSignal::refusesRequestsItCannotSend()
{
    // With no member of the oneof set there is nothing to send, so both encoders return an empty
    // optional instead of a frame of zero bytes.
    QVERIFY(!encodeRequest(lk::SignalRequest()));
    QVERIFY(!encodeResponse(lk::SignalResponse()));

    lk::SignalRequest huge;
    // The text alone fills the limit exactly. The tags and lengths around it push the frame just
    // past it, so the check has to look at the encoded size, not at the size of the text.
    huge.mutable_offer()->set_sdp(std::string(size_t(kMaxFrameBytes), 'a'));
    QVERIFY(!encodeRequest(huge));
}

// The expected column holds the complete URL, so the order of the query parameters is fixed by
// these rows too. An empty string marks a server URL that must be refused.
void TstLivekitSignal::joinUrl_data()
{
    QTest::addColumn<JoinParams>("params");
    QTest::addColumn<QString>("expected");

    // The parameters that follow the token, or the resume fields, in most rows. The protocol
    // number comes from the constant, so raising it needs no edit here.
    const QString tail =
        QStringLiteral("&auto_subscribe=1&sdk=cpp&version=0.1.0&protocol=%1").arg(kProtocolVersion);
    JoinParams base;
    base.serverUrl = QUrl(QStringLiteral("ws://127.0.0.1:7880"));
    base.token = QStringLiteral("abc.def.ghi");
    base.clientVersion = QStringLiteral("0.1.0");

    QTest::newRow("plain") << base << "ws://127.0.0.1:7880/rtc?access_token=abc.def.ghi" + tail;

    JoinParams p = base;
    // https becomes wss, and the path's own trailing slash is not doubled: /lk/ gives /lk/rtc.
    p.serverUrl = QUrl(QStringLiteral("https://media.example.org/lk/"));
    QTest::newRow("https under a path")
        << p << "wss://media.example.org/lk/rtc?access_token=abc.def.ghi" + tail;

    p = base;
    // http becomes ws, the port stays, the missing slash is added before rtc, and the fragment is
    // dropped.
    p.serverUrl = QUrl(QStringLiteral("http://media.example.org:8080/lk#frag"));
    QTest::newRow("http, no trailing slash")
        << p << "ws://media.example.org:8080/lk/rtc?access_token=abc.def.ghi" + tail;

    // '+' would come back as a space on the server, '&' and '=' would split the value.
    p = base;
    // A literal percent sign has to become %25, or it would be read as the start of an escape. The
    // accented letter is escaped as its two UTF-8 bytes, C3 and A9.
    p.token = QStringLiteral("a+b/c=d&e f%é");
    QTest::newRow("token needing escapes")
        << p << "ws://127.0.0.1:7880/rtc?access_token=a%2Bb%2Fc%3Dd%26e%20f%25%C3%A9" + tail;

    p = base;
    // Resuming adds parameters in two places: reconnect and sid come right after the token, while
    // the reason goes to the very end.
    p.reconnect = true;
    p.participantSid = QStringLiteral("PA_ada");
    p.reconnectReason = lk::RR_SIGNAL_DISCONNECTED;
    QTest::newRow("resume")
        << p
        << "ws://127.0.0.1:7880/rtc?access_token=abc.def.ghi&reconnect=1&sid=PA_ada" + tail +
               "&reconnect_reason=1";

    p = base;
    // The reason is set but reconnect is not, so the URL has to be the same as in the plain row.
    p.reconnectReason = lk::RR_SIGNAL_DISCONNECTED;
    QTest::newRow("reason without resume")
        << p << "ws://127.0.0.1:7880/rtc?access_token=abc.def.ghi" + tail;

    p = base;
    // Switching this off writes auto_subscribe=0 instead of leaving the parameter out. The
    // operating system and adaptive stream values, in contrast, appear only when they are set.
    p.autoSubscribe = false;
    p.adaptiveStream = true;
    p.os = QStringLiteral("linux");
    p.osVersion = QStringLiteral("6.1");
    QTest::newRow("options")
        << p
        << QStringLiteral(
               "ws://127.0.0.1:7880/rtc?access_token=abc.def.ghi&auto_subscribe=0&sdk=cpp"
               "&version=0.1.0&protocol=%1&os=linux&os_version=6.1&adaptive_stream=1")
               .arg(kProtocolVersion);

    p = base;
    // The region keeps its place and its %2B, which must not turn into a bare plus sign. The old
    // access_token is replaced, so the server sees just one.
    p.serverUrl = QUrl(QStringLiteral("wss://h.example/?region=eu%2Bwest&access_token=stale"));
    QTest::newRow("server's own query kept")
        << p << "wss://h.example/rtc?region=eu%2Bwest&access_token=abc.def.ghi" + tail;

    // Covers a scheme that is not supported, a missing scheme (QUrl reads the host name before the
    // colon as the scheme), a missing host and an empty URL.
    for (const char *bad : {"ftp://h.example", "h.example:7880", "ws://", ""}) {
        p = base;
        p.serverUrl = QUrl(QString::fromLatin1(bad));
        QTest::addRow("refused: '%s'", bad) << p << QString();
    }
}

void TstLivekitSignal::joinUrl()
{
    QFETCH(JoinParams, params);
    QFETCH(QString, expected);

    // The full qualification is needed because inside this class the plain name finds the test
    // slot, which hides the function being tested.
    const QUrl url = orvell::media::livekit::joinUrl(params);
    // Refusal is signalled by an invalid QUrl. The early return keeps these rows away from the
    // string comparison below.
    if (expected.isEmpty()) {
        QVERIFY2(!url.isValid(), qPrintable(url.toString()));
        return;
    }
    // FullyEncoded keeps the percent escapes as they go over the wire. The default form decodes
    // some of them, such as %20, and would hide escaping mistakes.
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
}

// Creates a QCoreApplication, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file rather than in a header.
QTEST_GUILESS_MAIN(TstLivekitSignal)
#include "tst_livekit_signal.moc"
