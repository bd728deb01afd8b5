/*
 * Runs one WebRTC peer connection on a GStreamer pipeline around webrtcbin: negotiation, sent and
 * received tracks, forwarding between connections and data channels. GStreamer calls back on its
 * own threads; the callbacks reach the object through a shared core, which queues work to the
 * owner's thread while the owner exists. Negotiation steps are coroutines that suspend on a
 * webrtcbin promise and resume on that thread. A received pad gets its decoding branch on the
 * streaming thread and joins the track list afterwards. Closing cuts the core off from the owner,
 * stops the pipeline and ends awaited steps with an error.
 */
#include "peer_connection.h"

#include "forward_hub.h"
#include "gst_runtime.h"
#include "sdp_msid.h"
#include "video_frame.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <mutex>
#include <set>

namespace orvell::media::gst {

namespace {

using Clock = std::chrono::steady_clock;
// A level reading older than this no longer describes the track: the stream stopped.
constexpr auto levelLifetime = std::chrono::milliseconds(600);
// Bounds on text that comes from the peer: addIceCandidate drops a longer candidate with a
// warning, setRemoteDescription throws on a longer description. Both count the QString's UTF-16
// units, not bytes.
constexpr int maxCandidateLength = 2048;
constexpr qsizetype maxSdpLength = 256 * 1024;

struct StructureFree {
    void operator()(GstStructure *s) const { gst_structure_free(s); }
};
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *d) const
    {
        gst_webrtc_session_description_free(d);
    }
};
using DescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

// Destroy notifier for a heap-allocated T handed to GStreamer as callback data. It runs when the
// callback is replaced or its element goes, so the T, often a shared or weak pointer, lives as
// long as the callback may need it.
template <typename T>
void deleteBoxed(gpointer data)
{
    delete static_cast<T *>(data);
}

template <typename T>
void deleteClosureData(gpointer data, GClosure *)
{
    delete static_cast<T *>(data);
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    GFreeString text(gst_sdp_message_as_text(description->sdp));
    return text.toQString();
}

// Reads an integer statistic whatever integer type webrtcbin chose for it.
qint64 statInteger(const GstStructure *s, const char *field)
{
    const GValue *value = gst_structure_get_value(s, field);
    if (!value)
        return 0;
    // A g_value_get function is valid only for the type the value holds, hence one case per type.
    // A missing field and a non-integer type both read as 0, which a caller cannot tell from a
    // real zero.
    switch (G_VALUE_TYPE(value)) {
    case G_TYPE_INT:
        return g_value_get_int(value);
    case G_TYPE_UINT:
        return g_value_get_uint(value);
    case G_TYPE_INT64:
        return g_value_get_int64(value);
    case G_TYPE_UINT64:
        return qint64(g_value_get_uint64(value));
    case G_TYPE_LONG:
        return g_value_get_long(value);
    case G_TYPE_ULONG:
        return qint64(g_value_get_ulong(value));
    default:
        return 0;
    }
}

// The loudest channel of one of the level element's per-channel lists.
double loudestChannel(const GstStructure *s, const char *field)
{
    // Starting at the floor makes a missing list, an empty one and channels below the floor all
    // yield silenceDb. With a floor below both, channels at -30 and -12 dB give -12.
    double loudest = PeerConnection::silenceDb;
    const GValue *list = gst_structure_get_value(s, field);
    // The level element still reports through GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!list || !G_VALUE_HOLDS(list, g_value_array_get_type()))
        return loudest;
    auto *array = static_cast<GValueArray *>(g_value_get_boxed(list));
    for (guint i = 0; array && i < array->n_values; ++i) {
        const GValue *channel = g_value_array_get_nth(array, i);
        if (G_VALUE_HOLDS_DOUBLE(channel))
            loudest = std::max(loudest, g_value_get_double(channel));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return loudest;
}

// The SSRC a sending pad's stream carries, once its first caps arrived.
std::optional<quint32> sentSsrc(GstPad *pad)
{
    // A missing pad and a pad without caps both give no value rather than SSRC 0;
    // createDescription and watchForSources take that to mean that the track cannot be announced
    // yet.
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    if (!caps)
        return std::nullopt;
    guint ssrc = 0;
    const bool known = gst_caps_get_size(caps) > 0 &&
                       gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &ssrc);
    gst_caps_unref(caps);
    return known ? std::optional<quint32>(ssrc) : std::nullopt;
}

QString randomId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The one codec a sending transceiver may negotiate, tied to the track's payload type. The
// feedback fields for video let the peer ask for retransmission (NACK) and for key frames (PLI,
// FIR).
QString codecCaps(MediaKind kind, int payloadType)
{
    if (kind == MediaKind::audio)
        return QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
                              "encoding-params=(string)2,payload=%1")
            .arg(payloadType);
    return QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,"
                          "payload=%1,rtcp-fb-nack=(boolean)true,rtcp-fb-nack-pli=(boolean)true,"
                          "rtcp-fb-ccm-fir=(boolean)true")
        .arg(payloadType);
}

// The size goes in only when width and height are both set; otherwise the caps leave it open. An
// fps of 0 becomes 1 and 500 becomes 120; 1280 by 720 at 30 gives
// video/x-raw,framerate=30/1,width=1280,height=720.
QString videoCaps(const VideoEncoding &encoding)
{
    QString caps =
        QStringLiteral("video/x-raw,framerate=%1/1").arg(std::clamp(encoding.fps, 1, 120));
    if (encoding.width && encoding.height)
        caps += QStringLiteral(",width=%1,height=%2").arg(*encoding.width).arg(*encoding.height);
    return caps;
}

// TRUE makes the parser expose unlinked pads as ghost pads named sink and src, which onPadAdded
// and addLocalTrack link. The parser can return a bin together with an error; that counts as
// failure here and the bin is dropped, so callers get a complete branch or null.
GstElement *parseBin(const QString &description, QString *error)
{
    GError *gerror = nullptr;
    GstElement *bin =
        gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &gerror);
    if (gerror) {
        if (error)
            *error = QString::fromUtf8(gerror->message);
        g_error_free(gerror);
        if (bin)
            gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

// Returns a reference the caller must drop, so wrap it with GstRef::adopt, not share. Null means
// the description has no element of that name, which is how callers learn what a branch can do.
GstElement *childByName(GstElement *bin, const char *name)
{
    return gst_bin_get_by_name(GST_BIN(bin), name);
}

} // namespace

// The newest decoded frame of a remote video track, handed to the owner's thread one at a time so
// that a busy thread skips frames instead of queueing them.
struct VideoTap {
    std::mutex mutex;
    QVideoFrame latest;
    // Set from the posting of a hand-over until the owner's thread takes the frame; meanwhile a
    // new frame replaces latest without another post. Guarded by mutex, like latest.
    bool posted = false;
    // Views attached; without any, frames are not copied out at all (a sent camera picture
    // nobody previews would otherwise be copied on every frame).
    std::atomic<int> viewers{0};
    // Weak, so that a tap held by an appsink's callback does not keep the core alive. A frame that
    // arrives after the core is gone is discarded.
    std::weak_ptr<detail::PeerCore> core;
};

namespace detail {

// State shared by the owner and the callbacks on its pipeline. Signal handlers hold strong
// references, so the core can outlive the PeerConnection; that is why owner is cleared under mutex
// and why work for the owner goes through post.
struct PeerCore {
    std::mutex mutex;
    PeerConnection *owner = nullptr; // null once the owner is going away
    // Holds the reference that the destructor drops. The element in webrtc is borrowed, since the
    // pipeline owns it once it is added. Both are null when construction failed, which isValid
    // reports.
    GstElement *pipeline = nullptr;
    GstElement *webrtc = nullptr;
    PeerConfig config;
    std::atomic<int> nextRemote{1};
    // Negotiation steps under way; touched on the owner's thread only.
    std::vector<std::weak_ptr<void>> pending;
    // The sources the remote description announced. RTP from any other source is dropped before
    // webrtcbin sees it: it cannot place such a stream and fails on it (media that a server sends
    // on a new transceiver just before we applied its offer). Off when the peer announces its
    // streams by other means than a=ssrc lines.
    std::mutex ssrcMutex;
    std::set<quint32> knownSsrcs;
    bool dropUnknown = false;

    // An RTP packet, or an RTCP compound packet: a sender report of an unknown source would make
    // webrtcbin start that stream as surely as its media does.
    bool admits(GstBuffer *buffer, bool rtcp)
    {
        // RTP needs its 12 fixed bytes and RTCP 8. Anything shorter, or with a version other than
        // 2 in the top two bits (0x80 >> 6 is 2), is refused whether or not unknown sources are
        // being dropped.
        guint8 header[12];
        const gsize wanted = rtcp ? 8 : 12;
        if (gst_buffer_extract(buffer, 0, header, wanted) != wanted || (header[0] >> 6) != 2)
            return false;
        // A sender report has type 200. RTCP that begins with another type, such as a receiver
        // report at 201, passes without the source check.
        constexpr guint8 senderReport = 200;
        if (rtcp && header[1] != senderReport)
            return true;
        // The sender's SSRC starts at byte 4 of a sender report and at byte 8 of an RTP header, in
        // network order: bytes 00 00 04 D2 give 1234.
        const int at = rtcp ? 4 : 8;
        const quint32 ssrc = quint32(header[at]) << 24 | quint32(header[at + 1]) << 16 |
                             quint32(header[at + 2]) << 8 | quint32(header[at + 3]);
        std::lock_guard lock(ssrcMutex);
        return !dropUnknown || knownSsrcs.count(ssrc) > 0;
    }

    // Runs fn on the owner's thread, unless the owner is gone by then.
    template <typename F>
    void post(F fn)
    {
        // The lock covers both the check and the queueing. The destructor clears owner under the
        // same mutex before anything else, so target cannot be destroyed in between. Once queued,
        // the call goes away with the object, as Qt removes events posted to a destroyed receiver.
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        PeerConnection *target = owner;
        QMetaObject::invokeMethod(
            target, [target, fn = std::move(fn)]() mutable { fn(*target); }, Qt::QueuedConnection);
    }
};

// One sent track. Which handles are set depends on its pipeline description: mute, encoder and
// caps need an element of that name, appsrc and hub belong to forwarded tracks. The methods test
// the handle to decide whether an operation applies. payloadType is unique within the connection.
struct LocalTrack {
    LocalTrackInfo info;
    int payloadType = 0;
    GstRef<GstElement> bin;
    GstRef<GstPad> webrtcPad;
    GstRef<GstElement> mute; // volume (audio) or videobalance (video)
    GstRef<GstElement> encoder;
    GstRef<GstElement> caps;
    GstRef<GstElement> appsrc; // forwarded tracks
    std::shared_ptr<ForwardHub> hub;
    // What the camera or screen shows, for the sender's own view.
    std::shared_ptr<VideoTap> tap;
    QList<QPointer<QVideoSink>> sinks;
};

// One received track. onPadAdded fills it on a streaming thread; once it is posted to the owner,
// the level fields and sinks are used on the owner's thread. The hub exists from the start, so the
// forward appsink can push before there is any target.
struct RemoteTrack {
    RemoteTrackInfo info;
    GstRef<GstPad> webrtcPad;
    GstRef<GstElement> bin;
    GstRef<GstElement> volume;
    QString levelName;
    double rmsDb = PeerConnection::silenceDb;
    double peakDb = PeerConnection::silenceDb;
    Clock::time_point levelAt;
    std::shared_ptr<ForwardHub> hub = std::make_shared<ForwardHub>();
    std::shared_ptr<VideoTap> tap;
    QList<QPointer<QVideoSink>> sinks;
};

// Lets a coroutine wait for one webrtcbin promise. The State is shared by the awaiter, the
// promise's context and the queued completion, so it survives whichever goes first.
class PromiseAwaiter {
public:
    struct State {
        std::coroutine_handle<> waiter;
        std::shared_ptr<GstStructure> reply;
        QString error;
        bool done = false;
        // Held while webrtcbin may still answer, so that closing can interrupt it; the owner's
        // thread alone sets and drops it.
        GstPromise *promise = nullptr;

        // Drops our reference at most once, since the pointer is nulled on the way. Interrupting a
        // pending promise runs its change function; in the destructor owner is already null by
        // then, so the completion it posts goes nowhere.
        void releasePromise(bool interrupt)
        {
            if (!promise)
                return;
            if (interrupt)
                gst_promise_interrupt(promise);
            gst_promise_unref(std::exchange(promise, nullptr));
        }

        // done is set before resuming, because the coroutine continues inside resume(). The handle
        // is taken out first, so a second call finds nothing to resume. A step that ends before it
        // is awaited has no waiter, and await_ready then skips the suspension.
        void finish()
        {
            done = true;
            if (auto handle = std::exchange(waiter, {}))
                handle.resume();
        }
    };

    explicit PromiseAwaiter(std::shared_ptr<State> state)
        : state_(std::move(state))
    {}
    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state_->waiter = handle; }
    // webrtcbin's reply (may be null); throws when the step failed or the connection went.
    std::shared_ptr<GstStructure> await_resume()
    {
        if (!state_->error.isEmpty())
            throw NegotiationError(state_->error.toStdString());
        return state_->reply;
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace detail

namespace {

using CoreRef = std::shared_ptr<detail::PeerCore>;

// What the change function needs on whatever thread the answer comes. The weak core keeps an
// unanswered promise from holding it alive.
struct PromiseContext {
    std::weak_ptr<detail::PeerCore> core;
    std::shared_ptr<detail::PromiseAwaiter::State> state;
    QString what;
};

} // namespace

// Starts one asynchronous webrtcbin action and returns something to co_await. emitSignal runs
// synchronously, once, with the promise to pass along. The answer is copied out of the promise and
// posted to the owner's thread, where finish resumes the coroutine. Call this on the owner's
// thread: pending and state->promise have no lock.
PeerConnection::PromiseAwaiter PeerConnection::runPromise(const char *what,
                                                          std::function<void(void *)> emitSignal)
{
    auto state = std::make_shared<PromiseAwaiter::State>();
    // An unusable connection gets no promise: the state is already done, so co_await does not
    // suspend and await_resume throws at once.
    if (!isValid()) {
        state->error = QStringLiteral("%1: the connection is not usable").arg(QLatin1String(what));
        state->done = true;
        return PromiseAwaiter(state);
    }
    // Steps whose state is gone leave expired entries behind. The destructor walks this list to
    // end the steps that were never answered.
    std::erase_if(core_->pending, [](const auto &w) { return w.expired(); });
    core_->pending.push_back(state);
    auto *context = new PromiseContext{core_, state, QString::fromLatin1(what)};
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer data) {
            auto *ctx = static_cast<PromiseContext *>(data);
            // This does not block, because the change function runs once the promise has its
            // result.
            const GstPromiseResult result = gst_promise_wait(p);
            std::shared_ptr<GstStructure> reply;
            QString error;
            if (result != GST_PROMISE_RESULT_REPLIED) {
                error = QStringLiteral("%1 was interrupted").arg(ctx->what);
            } else if (const GstStructure *r = gst_promise_get_reply(p)) {
                // The reply belongs to the promise, which is released before the coroutine reads
                // it, hence the copy. webrtcbin reports a failed step as a reply too, with a
                // GError in the field named error; without that field the step counts as done.
                reply.reset(gst_structure_copy(r), gst_structure_free);
                const GValue *value = gst_structure_get_value(r, "error");
                if (value && G_VALUE_HOLDS(value, G_TYPE_ERROR)) {
                    const auto *gerror = static_cast<const GError *>(g_value_get_boxed(value));
                    error = QStringLiteral("%1 failed: %2")
                                .arg(ctx->what,
                                     gerror ? QString::fromUtf8(gerror->message) : QString());
                }
            }
            if (auto core = ctx->core.lock()) {
                // Reply and error are stored before finish, because finish runs the coroutine
                // onward before it returns.
                core->post([state = ctx->state, reply, error](PeerConnection &) {
                    state->releasePromise(false);
                    state->reply = reply;
                    state->error = error;
                    state->finish();
                });
            }
        },
        context, deleteBoxed<PromiseContext>);
    state->promise = promise; // our reference
    emitSignal(promise);
    return PromiseAwaiter(state);
}

namespace detail {

// The owner's private steps that GStreamer's callbacks lead to.
struct Callbacks {
    static void level(PeerConnection &pc, const QString &name, double rms, double peak)
    {
        pc.onLevel(name, rms, peak);
    }
    static void remotePad(PeerConnection &pc, std::shared_ptr<RemoteTrack> track)
    {
        pc.onRemotePad(std::move(track));
    }
    static void remotePadGone(PeerConnection &pc, void *pad) { pc.onRemotePadGone(pad); }
    static void stateNotify(PeerConnection &pc) { pc.onStateNotify(); }
    static void dataChannel(PeerConnection &pc, void *channel, bool open)
    {
        pc.onDataChannel(channel, open);
    }
    static void recalculateLatency(PeerConnection &pc)
    {
        if (pc.core_->pipeline)
            gst_bin_recalculate_latency(GST_BIN(pc.core_->pipeline));
    }
    // The tap is matched by pointer, so a track removed while its frame was queued matches nothing
    // and the frame is dropped. Sinks destroyed since they were attached read as null and are
    // passed over.
    static void frame(PeerConnection &pc, const std::shared_ptr<VideoTap> &tap,
                      const QVideoFrame &frame)
    {
        const auto show = [&](const auto &tracks) {
            for (const auto &track : tracks) {
                if (track->tap != tap)
                    continue;
                for (const auto &videoSink : std::as_const(track->sinks)) {
                    if (videoSink)
                        videoSink->setVideoFrame(frame);
                }
            }
        };
        show(pc.remoteTracks_);
        show(pc.localTracks_);
    }
};

} // namespace detail

namespace {

// Errors and warnings are logged where they happen; level readings go to the owner's thread.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    // This runs on whichever thread posted the message, often a streaming one, so anything for the
    // owner goes through post. An error is logged and also reaches the owner as errorOccurred; a
    // warning is only logged.
    const CoreRef &core = *static_cast<CoreRef *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        if (isError)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        const QString text = QStringLiteral("%1: %2").arg(
            QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
            error ? QString::fromUtf8(error->message) : QString());
        if (isError)
            qCWarning(lcGst).noquote() << "pipeline error from" << text << "|" << debug;
        else
            qCInfo(lcGst).noquote() << "pipeline warning from" << text;
        if (error)
            g_error_free(error);
        g_free(debug);
        if (isError)
            core->post([text](PeerConnection &pc) { emit pc.errorOccurred(text); });
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
            const double rms = loudestChannel(s, "rms");
            const double peak = loudestChannel(s, "peak");
            core->post([name, rms, peak](PeerConnection &pc) {
                detail::Callbacks::level(pc, name, rms, peak);
            });
        }
        break;
    }
    case GST_MESSAGE_LATENCY:
        // A track joined or left a live pipeline: its latency is distributed again, which a bus
        // watch would otherwise have done.
        core->post([](PeerConnection &pc) { detail::Callbacks::recalculateLatency(pc); });
        break;
    default:
        break;
    }
    // Nobody pops the bus: everything is handled here.
    return GST_BUS_DROP;
}

// Takes decoded frames off the appsink and leaves the newest in the tap. If frame 1 posts a call
// and frames 2 and 3 arrive before the owner's thread gets to it, they only replace latest and
// frame 3 is shown. It returns OK in every case, so a frame that cannot be shown does not stop the
// pipeline.
GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data)
{
    const auto &tap = *static_cast<std::shared_ptr<VideoTap> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    if (tap->viewers.load() == 0) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    QVideoFrame frame = toVideoFrame(sample);
    gst_sample_unref(sample);
    if (!frame.isValid())
        return GST_FLOW_OK;
    auto core = tap->core.lock();
    if (!core)
        return GST_FLOW_OK;
    // post takes the core's mutex while the tap's is held. The queued call locks the tap's alone,
    // so the two are not taken in the opposite order.
    std::lock_guard lock(tap->mutex);
    tap->latest = frame;
    if (!tap->posted) {
        tap->posted = true;
        core->post([weakTap = std::weak_ptr<VideoTap>(tap)](PeerConnection &pc) {
            auto t = weakTap.lock();
            if (!t)
                return;
            QVideoFrame newest;
            {
                std::lock_guard l(t->mutex);
                // Taking the frame and clearing posted happen under one lock: a frame that arrives
                // afterwards posts anew, so none waits in latest unseen.
                newest = std::exchange(t->latest, QVideoFrame());
                t->posted = false;
            }
            detail::Callbacks::frame(pc, t, newest);
        });
    }
    return GST_FLOW_OK;
}

// The frames of a bin's "video" appsink, for the owner's views; null when it has none.
std::shared_ptr<VideoTap> tapVideo(GstElement *bin, const CoreRef &core)
{
    // Decoded video and our own encoded video have this element; audio, forwarded tracks and
    // undecoded video do not. The callback data holds a strong reference to the tap, freed
    // together with the callbacks.
    GstElement *video = childByName(bin, "video");
    if (!video)
        return nullptr;
    auto tap = std::make_shared<VideoTap>();
    tap->core = core;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, new std::shared_ptr<VideoTap>(tap),
                               deleteBoxed<std::shared_ptr<VideoTap>>);
    gst_object_unref(video);
    return tap;
}

// Drops what PeerCore::admits refuses. Data may come as single buffers or as lists, so the probe
// handles both. With the core gone there are no sources to check against, and the data passes.
GstPadProbeReturn checkIncoming(GstPadProbeInfo *info, gpointer data, bool rtcp)
{
    const auto core = static_cast<std::weak_ptr<detail::PeerCore> *>(data)->lock();
    if (!core)
        return GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return core->admits(GST_PAD_PROBE_INFO_BUFFER(info), rtcp) ? GST_PAD_PROBE_OK
                                                                   : GST_PAD_PROBE_DROP;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
            if (!core->admits(gst_buffer_list_get(list, i), rtcp))
                return GST_PAD_PROBE_DROP;
        }
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onIncomingRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    return checkIncoming(info, data, false);
}

GstPadProbeReturn onIncomingRtcp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    return checkIncoming(info, data, true);
}

// Every RTP and RTCP input of webrtcbin's session manager passes the source check.
void onRtpbinPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK)
        return;
    GFreeString name(gst_pad_get_name(pad));
    // rtpbin names its network inputs recv_rtp_sink_N and recv_rtcp_sink_N, by session. Its other
    // sink pads, such as send_rtp_sink_N, carry our own media and need no check.
    const bool rtp = name.text && g_str_has_prefix(name.text, "recv_rtp_sink_");
    const bool rtcp = name.text && g_str_has_prefix(name.text, "recv_rtcp_sink_");
    if (!rtp && !rtcp)
        return;
    const CoreRef &core = *static_cast<CoreRef *>(data);
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        rtp ? onIncomingRtp : onIncomingRtcp, new std::weak_ptr<detail::PeerCore>(core),
        deleteBoxed<std::weak_ptr<detail::PeerCore>>);
}

GstFlowReturn onForwardSample(GstAppSink *sink, gpointer data)
{
    const auto &hub = *static_cast<std::shared_ptr<ForwardHub> *>(data);
    if (GstSample *sample = gst_app_sink_pull_sample(sink)) {
        hub->push(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// A receiving connection asks for a key frame (a PLI from its peer): pass it to the source.
GstPadProbeReturn onForwardUpstreamEvent(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // The probe sits on the source pad of a forwarded track's appsrc, the furthest an upstream
    // event gets in this pipeline. From there the hub carries the request to the connection that
    // receives the stream. The event itself is let through.
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && gst_video_event_is_force_key_unit(event)) {
        if (auto hub = static_cast<std::weak_ptr<ForwardHub> *>(data)->lock())
            hub->requestKeyFrame();
    }
    return GST_PAD_PROBE_OK;
}

// The decoding branch for one received stream, by its RTP encoding.
QString receiveDescription(const QString &codec, const QString &audioSink, const QString &levelName,
                           bool decodeVideo)
{
    // This tail hangs on the tee named t, ahead of any decoder, so forwarded frames stay encoded.
    // The leaky queue and the dropping appsink discard old buffers when full, so slow forwarding
    // does not hold up decoding.
    const QString forward = QStringLiteral(
        " t. ! queue leaky=downstream max-size-buffers=100 ! appsink name=forward sync=false "
        "async=false max-buffers=100 drop=true");
    // The level interval is in nanoseconds: 50,000,000 is 50 ms, so the 600 ms of levelLifetime
    // span 12 readings. The volume stands before the level element, so readings follow
    // setTrackVolume.
    if (codec == QLatin1String("OPUS"))
        return QStringLiteral("rtpopusdepay name=depay ! tee name=t ! queue ! opusdec plc=true ! "
                              "audioconvert ! audioresample ! volume name=volume ! level name=%1 "
                              "interval=50000000 post-messages=true ! %2")
                   .arg(levelName, audioSink) +
               forward;
    const QString video = QStringLiteral(
        " ! videoconvert ! video/x-raw,format=I420 ! appsink name=video sync=false async=false "
        "max-buffers=2 drop=true");
    // Undecoded video still needs a consumer beside the forwarding tail, so it ends in a fakesink.
    // No element is named video here, so tapVideo finds none and attachVideoSink returns false for
    // such a track.
    if (!decodeVideo && codec != QLatin1String("OPUS")) {
        const QString depay = codec == QLatin1String("VP8")    ? QStringLiteral("rtpvp8depay")
                              : codec == QLatin1String("VP9")  ? QStringLiteral("rtpvp9depay")
                              : codec == QLatin1String("H264") ? QStringLiteral("rtph264depay")
                                                               : QString();
        if (depay.isEmpty())
            return {};
        return depay +
               QStringLiteral(" name=depay request-keyframe=true ! tee name=t ! queue ! fakesink "
                              "sync=false async=false") +
               forward;
    }
    if (codec == QLatin1String("VP8"))
        return QStringLiteral("rtpvp8depay name=depay request-keyframe=true wait-for-keyframe=true "
                              "! tee name=t ! queue ! vp8dec") +
               video + forward;
    if (codec == QLatin1String("VP9"))
        return QStringLiteral("rtpvp9depay name=depay ! tee name=t ! queue ! vp9dec") + video +
               forward;
    if (codec == QLatin1String("H264"))
        return QStringLiteral("rtph264depay name=depay ! h264parse ! tee name=t ! queue ! "
                              "avdec_h264") +
               video + forward;
    return {};
}

// pad-added, on a streaming thread: build and start the decoding branch here, so that no data
// meets an unlinked pad, then tell the owner.
void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto track = std::make_shared<detail::RemoteTrack>();
    track->info.id = QStringLiteral("remote-%1").arg(core->nextRemote++);
    track->webrtcPad = GstRef<GstPad>::share(pad);
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
        track->info.kind = media == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
        track->info.codec =
            QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
        gst_caps_unref(caps);
    }
    // The mid ties the pad to its media section; onRemotePad uses it to look up the stream and
    // track ids the peer announced.
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *mid = nullptr;
        g_object_get(transceiver, "mid", &mid, nullptr);
        track->info.mid = QString::fromUtf8(mid);
        g_free(mid);
        gst_object_unref(transceiver);
    }

    track->levelName = QStringLiteral("level_%1").arg(track->info.id);
    QString description = receiveDescription(track->info.codec, core->config.audioSink,
                                             track->levelName, core->config.decodeVideo);
    QString error;
    GstElement *bin = description.isEmpty() ? nullptr : parseBin(description, &error);
    // An unknown codec or a missing decoder must not leave the pad unlinked, so a fakesink
    // consumes the stream. The cleared codec marks such a track, and addForwardedTrack refuses it.
    if (!bin) {
        qCWarning(lcGst) << "cannot receive" << track->info.codec << error << "- discarding it";
        bin = parseBin(QStringLiteral("fakesink sync=false async=false"), nullptr);
        track->info.codec.clear();
    }
    // Taken before gst_bin_add, which claims the floating reference the parser returned.
    // Afterwards the pipeline and the track hold one each, so the track can still stop the branch
    // when its pad goes.
    track->bin = GstRef<GstElement>::share(bin);
    gst_bin_add(GST_BIN(core->pipeline), bin);

    if (GstElement *volume = childByName(bin, "volume"))
        track->volume = GstRef<GstElement>::adopt(volume);
    // Both appsinks get their callbacks while the branch is still stopped, so no frame comes
    // before there is something to take it.
    track->tap = tapVideo(bin, core);
    if (GstElement *forward = childByName(bin, "forward")) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onForwardSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(forward), &callbacks,
                                   new std::shared_ptr<ForwardHub>(track->hub),
                                   deleteBoxed<std::shared_ptr<ForwardHub>>);
        gst_object_unref(forward);
    }
    // Key frame requests enter at the depayloader's source pad and travel upstream from there. The
    // discarding branch has no depayloader, so its hub keeps no source and ignores them.
    if (GstElement *depay = childByName(bin, "depay")) {
        GstPad *depaySource = gst_element_get_static_pad(depay, "src");
        track->hub->setSource(depaySource);
        gst_object_unref(depaySource);
        gst_object_unref(depay);
    }

    GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
    if (!sinkPad || gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        qCWarning(lcGst) << "cannot link the received stream" << track->info.id;
    if (sinkPad)
        gst_object_unref(sinkPad);
    // An element added to a running pipeline does not start by itself; this one starts only after
    // the link was made and the callbacks set.
    gst_element_sync_state_with_parent(bin);

    core->post([track](PeerConnection &pc) { detail::Callbacks::remotePad(pc, track); });
}

void onPadRemoved(GstElement *, GstPad *pad, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // The pad travels as a bare pointer, used for comparison alone. The track holds a reference to
    // its pad, so while the track is listed no other pad can have that address.
    core->post([pad](PeerConnection &pc) { detail::Callbacks::remotePadGone(pc, pad); });
}

void onIceCandidate(GstElement *, guint mLineIndex, gchar *candidate, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    const QString text = QString::fromUtf8(candidate);
    core->post(
        [mLineIndex, text](PeerConnection &pc) { emit pc.iceCandidate(int(mLineIndex), text); });
}

void onNegotiationNeeded(GstElement *, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    core->post([](PeerConnection &pc) { emit pc.negotiationNeeded(); });
}

void onConnectionStateNotify(GObject *, GParamSpec *, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    core->post([](PeerConnection &pc) { detail::Callbacks::stateNotify(pc); });
}

// Each handler gets a CoreRef of its own, deleted with it. This keeps the core valid for a
// callback that runs on a GStreamer thread while the PeerConnection is being destroyed.
void connectCore(gpointer object, const char *signal, GCallback callback, const CoreRef &core)
{
    g_signal_connect_data(object, signal, callback, new CoreRef(core), deleteClosureData<CoreRef>,
                          GConnectFlags(0));
}

// The channel object travels to the owner's thread with a reference of its own.
void postChannel(const CoreRef &core, GstWebRTCDataChannel *channel, bool open)
{
    std::shared_ptr<GstWebRTCDataChannel> held(
        static_cast<GstWebRTCDataChannel *>(g_object_ref(channel)),
        [](GstWebRTCDataChannel *c) { g_object_unref(c); });
    core->post(
        [held, open](PeerConnection &pc) { detail::Callbacks::dataChannel(pc, held.get(), open); });
}

void onChannelOpen(GstWebRTCDataChannel *channel, gpointer data)
{
    postChannel(*static_cast<CoreRef *>(data), channel, true);
}

void onChannelClose(GstWebRTCDataChannel *channel, gpointer data)
{
    postChannel(*static_cast<CoreRef *>(data), channel, false);
}

void onChannelData(GstWebRTCDataChannel *channel, GBytes *bytes, gpointer data)
{
    // The payload is copied, because the bytes belong to this signal emission while dataReceived
    // is emitted later on the owner's thread. Null bytes arrive as an empty array.
    const CoreRef &core = *static_cast<CoreRef *>(data);
    gchar *label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const QString name = QString::fromUtf8(label);
    g_free(label);
    gsize size = 0;
    const auto *raw = static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    const QByteArray payload(raw, qsizetype(size));
    core->post([name, payload](PeerConnection &pc) { emit pc.dataReceived(name, payload); });
}

void onChannelString(GstWebRTCDataChannel *channel, gchar *text, gpointer data)
{
    // The wrapper does not copy the text, but onChannelData does before it is dropped. Text and
    // binary messages thus reach dataReceived alike, the text without its terminator.
    GBytes *bytes = g_bytes_new_static(text, text ? std::strlen(text) : 0);
    onChannelData(channel, bytes, data);
    g_bytes_unref(bytes);
}

void watchChannel(GstWebRTCDataChannel *channel, const CoreRef &core)
{
    connectCore(channel, "on-open", G_CALLBACK(onChannelOpen), core);
    connectCore(channel, "on-close", G_CALLBACK(onChannelClose), core);
    connectCore(channel, "on-message-data", G_CALLBACK(onChannelData), core);
    connectCore(channel, "on-message-string", G_CALLBACK(onChannelString), core);
}

// A channel the peer created: watched from here on; the owner learns of it when it opens.
void onPeerDataChannel(GstElement *, GstWebRTCDataChannel *channel, gpointer data)
{
    const CoreRef &core = *static_cast<CoreRef *>(data);
    watchChannel(channel, core);
    // The channel may have opened before the handlers were connected, and on-open would not come
    // again. If the handler and this check both report it, onDataChannel ignores the second.
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel, "ready-state", &state, nullptr);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        postChannel(core, channel, true);
}

// "stun:host:port" → "stun://host:port"; TURN URLs carry their credentials in webrtcbin's form.
QString webrtcbinServerUrl(const QString &url, const IceServer &server)
{
    // Leading slashes are stripped first, so URLs with and without them give the same result.
    // Credentials are percent-encoded to keep their own colons and at signs from splitting the
    // address: user a:b with credential p@q becomes a%3Ab:p%40q. An empty result means no scheme,
    // or one other than stun, turn and turns.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (scheme == QLatin1String("stun"))
        return QStringLiteral("stun://") + rest;
    if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns"))
        return scheme + QStringLiteral("://") +
               QString::fromLatin1(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':') +
               QString::fromLatin1(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') +
               rest;
    return {};
}

} // namespace

namespace {

// The sources a remote description announces, and whether every media line the peer sends on
// announces its own.
struct AnnouncedSources {
    std::set<quint32> ssrcs;
    bool complete = true;
    // webrtcbin gives a stream it cannot place to the first m-line: that must carry media.
    bool firstIsMedia = false;
};

// Walks the SDP line by line and judges a media section when the next m= line or the end closes
// it. For an audio section with a=ssrc:1111 and a video section without such a line, ssrcs is
// {1111} and complete is false. Had the video section said a=recvonly, complete would be true.
AnnouncedSources announcedSources(const QString &sdp)
{
    AnnouncedSources result;
    bool inMedia = false;
    bool sending = false;
    bool announcedHere = false;
    const auto closeSection = [&] {
        if (inMedia && sending && !announcedHere)
            result.complete = false;
    };
    for (QStringView line : QStringView(sdp).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"m=")) {
            closeSection();
            const bool first = !inMedia && !sending;
            inMedia = line.startsWith(u"m=audio") || line.startsWith(u"m=video");
            if (first)
                result.firstIsMedia = inMedia;
            // The default direction is sendrecv.
            sending = true;
            announcedHere = false;
        } else if (line == u"a=recvonly" || line == u"a=inactive") {
            sending = false;
        } else if (line.startsWith(u"a=ssrc:")) {
            bool ok = false;
            // In a=ssrc:1234 cname:x the text from position 7 is 1234 cname:x, and its first word
            // is the number. An SSRC can stand on several lines; the set keeps it once.
            const quint32 ssrc = line.mid(7).split(u' ').first().toUInt(&ok);
            if (ok) {
                result.ssrcs.insert(ssrc);
                announcedHere = true;
            }
        }
    }
    closeSection();
    return result;
}

// Before a new remote description: sources it no longer announces stop at once (webrtcbin
// forgets them with it, and a late packet of theirs would meet no stream).
void retireSources(detail::PeerCore &core, const AnnouncedSources &next)
{
    // With known sources {1, 2} and a next description naming {2, 3}, only 2 stays known while
    // webrtcbin applies it; admitSources then makes the set {2, 3}. dropUnknown keeps its earlier
    // value in the meantime.
    std::lock_guard lock(core.ssrcMutex);
    std::erase_if(core.knownSsrcs, [&](quint32 ssrc) { return next.ssrcs.count(ssrc) == 0; });
}

// After it: the sources it announces pass, now that webrtcbin can place them.
void admitSources(detail::PeerCore &core, const AnnouncedSources &next)
{
    std::lock_guard lock(core.ssrcMutex);
    core.knownSsrcs = next.ssrcs;
    // A stream nobody announced reaches webrtcbin only where its fallback can take it.
    core.dropUnknown = next.complete || !next.firstIsMedia;
}

} // namespace

PeerConnection::PeerConnection(PeerConfig config, QObject *parent)
    : QObject(parent)
    , core_(std::make_shared<Core>())
{
    core_->owner = this;
    core_->config = std::move(config);
    if (core_->config.audioSink.trimmed().isEmpty())
        core_->config.audioSink = QStringLiteral("fakesink sync=false async=false");
    // A return from here on leaves webrtc null: the object exists, but isValid is false and its
    // operations refuse or throw.
    if (!ensureRuntime())
        return;

    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!pipeline || !webrtc) {
        qCWarning(lcGst) << "cannot create a webrtcbin pipeline";
        if (webrtc)
            gst_object_unref(webrtc);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    gst_bin_add(GST_BIN(pipeline), webrtc);
    core_->pipeline = pipeline;
    core_->webrtc = webrtc;

    // Max-bundle puts all media and data on one transport. The latency is clamped before the cast,
    // because -1 as a guint would be 4294967295 ms.
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 guint(std::max(0, core_->config.latencyMs)), nullptr);
    for (const IceServer &server : std::as_const(core_->config.iceServers)) {
        for (const QString &url : server.urls) {
            const QString converted = webrtcbinServerUrl(url, server);
            if (converted.startsWith(QLatin1String("stun://"))) {
                // webrtcbin has a single stun-server property, so of several STUN URLs the last
                // one stays, while TURN servers add up.
                g_object_set(webrtc, "stun-server", converted.toUtf8().constData(), nullptr);
            } else if (!converted.isEmpty()) {
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", converted.toUtf8().constData(),
                                      &added);
                if (!added)
                    qCWarning(lcGst) << "TURN server refused:" << url;
            } else {
                qCWarning(lcGst) << "ICE server address not understood:" << url;
            }
        }
    }

    connectCore(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), core_);
    connectCore(webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), core_);
    connectCore(webrtc, "pad-added", G_CALLBACK(onPadAdded), core_);
    connectCore(webrtc, "pad-removed", G_CALLBACK(onPadRemoved), core_);
    connectCore(webrtc, "notify::connection-state", G_CALLBACK(onConnectionStateNotify), core_);
    connectCore(webrtc, "on-data-channel", G_CALLBACK(onPeerDataChannel), core_);
    // The session manager is an rtpbin inside webrtcbin, recognised by its factory name. Its
    // receiving pads appear later, during negotiation, hence a pad-added handler instead of probes
    // set here.
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(webrtc));
    GValue child = G_VALUE_INIT;
    while (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&child));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "rtpbin") == 0)
            connectCore(element, "pad-added", G_CALLBACK(onRtpbinPadAdded), core_);
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);

    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // A sync handler sees each message on the thread that posts it, so errors and level readings
    // do not depend on a running GLib main loop.
    gst_bus_set_sync_handler(bus, onBusMessage, new CoreRef(core_), deleteBoxed<CoreRef>);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        qCWarning(lcGst) << "the peer connection pipeline did not start";
}

PeerConnection::~PeerConnection()
{
    {
        // This comes first: from here on post discards its calls, so GStreamer's threads can run
        // until the pipeline stops without reaching this object.
        std::lock_guard lock(core_->mutex);
        core_->owner = nullptr;
    }
    for (const auto &track : localTracks_) {
        // The hub is shared with the source connection's track and may outlive this one; it would
        // otherwise go on pushing into an appsrc whose pipeline is gone.
        if (track->hub)
            track->hub->removeTarget(track->appsrc.get());
    }
    // A step webrtcbin never answers would otherwise be dropped by it, still pending, on the way
    // down; interrupted, its reply is discarded.
    for (const auto &weak : core_->pending) {
        if (auto state = std::static_pointer_cast<PromiseAwaiter::State>(weak.lock()))
            state->releasePromise(true);
    }
    // Forwarding tracks in other connections may still hold the hub; without a source, their key
    // frame requests do nothing.
    for (const auto &track : remoteTracks_)
        track->hub->setSource(nullptr);
    if (core_->pipeline) {
        // The pipeline stops before the track lists are cleared, because its streaming threads use
        // the branches, taps and hubs. Removing the sync handler also frees its CoreRef.
        gst_element_set_state(core_->pipeline, GST_STATE_NULL);
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(core_->pipeline));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    localTracks_.clear();
    remoteTracks_.clear();
    // Each key owns one reference, taken over from create-data-channel or added in onDataChannel.
    for (auto it = dataChannels_.cbegin(); it != dataChannels_.cend(); ++it)
        g_object_unref(it.key());
    dataChannels_.clear();
    if (core_->pipeline)
        gst_object_unref(core_->pipeline);
    core_->pipeline = nullptr;
    core_->webrtc = nullptr;

    // Whoever awaits a step of this connection learns that it ended, once this object is gone.
    QObject *context = QAbstractEventDispatcher::instance(thread());
    if (!context)
        context = QCoreApplication::instance();
    // Queued answers were addressed to this object and go with it, so a step not yet done gets its
    // end from here. The zero timer resumes the coroutine from the event loop, not inside this
    // destructor, and it sees a NegotiationError instead of touching a destroyed connection.
    for (const auto &weak : core_->pending) {
        auto state = std::static_pointer_cast<PromiseAwaiter::State>(weak.lock());
        if (!state || state->done || !context)
            continue;
        QTimer::singleShot(0, context, [state] {
            if (state->done)
                return;
            state->error = QStringLiteral("the peer connection was closed");
            state->finish();
        });
    }
}

bool PeerConnection::isValid() const
{
    return core_->webrtc != nullptr;
}

// Polls every 50 ms until the SSRC of each local track is known, then asks for a negotiation whose
// offer can name them. After 200 rounds, about 10 seconds, it stops without asking. Each tick
// looks at the tracks present then, and an empty list counts as known. As a child of this object,
// the timer ends with it.
void PeerConnection::watchForSources()
{
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, poll, rounds = 0]() mutable {
        const bool known = std::all_of(localTracks_.begin(), localTracks_.end(), [](const auto &t) {
            return sentSsrc(t->webrtcPad.get()).has_value();
        });
        if (!known && ++rounds < 200)
            return;
        poll->stop();
        poll->deleteLater();
        if (known)
            emit negotiationNeeded();
    });
    poll->start();
}

QCoro::Task<QString> PeerConnection::createOffer()
{
    return createDescription(SdpType::offer);
}

QCoro::Task<QString> PeerConnection::createAnswer()
{
    return createDescription(SdpType::answer);
}

// Creates a description, writes our stream and track ids into it, applies it as the local one and
// returns the rewritten text. That text is what the peer must get, since webrtcbin was given the
// same. An awaited runPromise throws if the connection closes meanwhile, so the lines after it may
// use this object.
QCoro::Task<QString> PeerConnection::createDescription(SdpType type)
{
    const bool offer = type == SdpType::offer;
    const char *signal = offer ? "create-offer" : "create-answer";
    if (offer) {
        // webrtcbin lists a stream's SSRC only once the stream's caps reached it; without the
        // SSRC the answerer ties a stream added by renegotiation to the first m-line of the
        // bundle. The first frames arrive within milliseconds of adding a track.
        QPointer<PeerConnection> self(this);
        const auto allKnown = [this] {
            return std::all_of(localTracks_.begin(), localTracks_.end(), [](const auto &t) {
                return sentSsrc(t->webrtcPad.get()).has_value();
            });
        };
        // At most 100 rounds of 20 ms, 2 seconds in all. Without local tracks there is no wait, as
        // all_of is true for an empty list.
        for (int waited = 0; waited < 2000 && !allKnown(); waited += 20) {
            // The object may be destroyed during the sleep, and no promise reports it here. self
            // must be tested before any member is read again, including by allKnown in the loop
            // condition.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self)
                throw NegotiationError("the peer connection was closed");
        }
        // A slow source (a sound server's device starting up) goes out unannounced, and the
        // answerer drops its stream until a later offer names it: ask for one once it can.
        if (!allKnown())
            watchForSources();
    }
    GstElement *webrtc = core_->webrtc;
    auto reply = co_await runPromise(signal, [webrtc, signal](void *promise) {
        g_signal_emit_by_name(webrtc, signal, nullptr, promise);
    });
    GstWebRTCSessionDescription *created = nullptr;
    if (reply)
        gst_structure_get(reply.get(), offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &created, nullptr);
    if (!created)
        throw NegotiationError(offer ? "no offer was created" : "no answer was created");
    DescriptionPtr description(created);

    // Payload types are unique among the tracks of this connection, so they tell which media
    // section each pair of ids belongs to.
    QHash<int, sdp::Msid> promised;
    for (const auto &track : localTracks_)
        promised.insert(track->payloadType, {track->info.streamId, track->info.trackId});
    const QString rewritten = sdp::withMsids(sdpText(description.get()), promised);

    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(rewritten.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        throw NegotiationError("our own description did not parse");
    }
    DescriptionPtr local(gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message));
    // webrtcbin works on the description asynchronously; local stays in the coroutine frame and
    // keeps raw valid until the step has ended.
    GstWebRTCSessionDescription *raw = local.get();
    co_await runPromise("set-local-description", [webrtc, raw](void *promise) {
        g_signal_emit_by_name(webrtc, "set-local-description", raw, promise);
    });
    refreshMids();
    co_return rewritten;
}

// Checks the peer's description, then applies it between retireSources and admitSources. A failed
// check throws before webrtcbin or the known sources are touched. The parsed message is ours until
// description takes it over, hence the explicit free on the earlier exits.
QCoro::Task<void> PeerConnection::setRemoteDescription(SdpType type, QString sdp)
{
    // A peer's text: reject what is clearly not a session description before webrtcbin sees it.
    if (sdp.size() > maxSdpLength || !sdp.startsWith(QLatin1String("v=0")))
        throw NegotiationError("not a session description");
    // SDP lines end in CRLF, so a text with bare line feeds is converted. Looking for an existing
    // CRLF first avoids doubling the carriage returns.
    if (!sdp.contains(QLatin1String("\r\n")))
        sdp.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK ||
        !message) {
        if (message)
            gst_sdp_message_free(message);
        throw NegotiationError("the session description does not parse");
    }
    const GstSDPOrigin *origin = gst_sdp_message_get_origin(message);
    if (!origin || !origin->sess_id) {
        gst_sdp_message_free(message);
        throw NegotiationError("the session description has no origin");
    }
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        if (!media->media || gst_sdp_media_formats_len(media) == 0) {
            gst_sdp_message_free(message);
            throw NegotiationError("a media section of the description is malformed");
        }
    }
    DescriptionPtr description(gst_webrtc_session_description_new(
        type == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message));
    GstElement *webrtc = core_->webrtc;
    GstWebRTCSessionDescription *raw = description.get();
    const AnnouncedSources announced = announcedSources(sdp);
    retireSources(*core_, announced);
    co_await runPromise("set-remote-description", [webrtc, raw](void *promise) {
        g_signal_emit_by_name(webrtc, "set-remote-description", raw, promise);
    });
    admitSources(*core_, announced);
    // This must be set before the flush, because addIceCandidate would otherwise put each
    // candidate back into the queue.
    haveRemoteDescription_ = true;
    refreshMids();
    flushPendingCandidates();
}

// Accepts a candidate with or without the leading a=. One that fails the checks is logged and
// dropped, not thrown. One that comes before the remote description waits in pendingCandidates_,
// and setRemoteDescription passes it on once the description is applied.
void PeerConnection::addIceCandidate(int mLineIndex, const QString &candidate)
{
    QString text = candidate.trimmed();
    if (text.startsWith(QLatin1String("a=")))
        text.remove(0, 2);
    if (text.isEmpty())
        return; // the end of the peer's candidates
    if (!isValid() || mLineIndex < 0 || mLineIndex > 1024 || text.size() > maxCandidateLength ||
        !text.startsWith(QLatin1String("candidate:"))) {
        qCWarning(lcGst) << "ignoring a malformed ICE candidate";
        return;
    }
    if (!haveRemoteDescription_) {
        pendingCandidates_.append({mLineIndex, text});
        return;
    }
    g_signal_emit_by_name(core_->webrtc, "add-ice-candidate", guint(mLineIndex),
                          text.toUtf8().constData());
}

void PeerConnection::flushPendingCandidates()
{
    // The queue is emptied before the loop, so addIceCandidate cannot change the list being
    // walked.
    const auto pending = std::exchange(pendingCandidates_, {});
    for (const auto &[index, text] : pending)
        addIceCandidate(index, text);
}

QString PeerConnection::localDescription() const
{
    if (!isValid())
        return {};
    // Reading the property yields a copy that owned frees after sdpText has used it. Before the
    // first local description it is null, and the result is empty.
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(core_->webrtc, "local-description", &description, nullptr);
    DescriptionPtr owned(description);
    return sdpText(description);
}

QString PeerConnection::remoteDescription() const
{
    if (!isValid())
        return {};
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(core_->webrtc, "remote-description", &description, nullptr);
    DescriptionPtr owned(description);
    return sdpText(description);
}

ConnectionState PeerConnection::connectionState() const
{
    return state_;
}

// The notification carries no value, so the current state is read here. If connecting and
// connected were both notified before this ran, the first call emits connected and the second
// finds no change: listeners can miss a step in between but never get the same state twice in a
// row.
void PeerConnection::onStateNotify()
{
    if (!isValid())
        return;
    GstWebRTCPeerConnectionState raw = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(core_->webrtc, "connection-state", &raw, nullptr);
    ConnectionState state = ConnectionState::initial;
    switch (raw) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        state = ConnectionState::initial;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        state = ConnectionState::connecting;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        state = ConnectionState::connected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        state = ConnectionState::disconnected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        state = ConnectionState::failed;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        state = ConnectionState::closed;
        break;
    }
    if (state == state_)
        return;
    state_ = state;
    emit connectionStateChanged(state);
}

// A mid is settled when a description is applied, so createDescription and setRemoteDescription
// call this right after that step. A track without a mid so far keeps what it had.
void PeerConnection::refreshMids()
{
    for (const auto &track : localTracks_) {
        if (!track->webrtcPad)
            continue;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(track->webrtcPad.get(), "transceiver", &transceiver, nullptr);
        if (!transceiver)
            continue;
        gchar *mid = nullptr;
        g_object_get(transceiver, "mid", &mid, nullptr);
        if (mid)
            track->info.mid = QString::fromUtf8(mid);
        g_free(mid);
        gst_object_unref(transceiver);
    }
}

// arg() fills the lowest-numbered marker first, so the values go in as source, bitrate, payload
// type and dtx, although %4 stands before %3 in the text. The bitrate is held to the range Opus
// supports, 6000 to 510000 bit/s. A payload type of -1 is never parsed, because addLocalTrack
// refuses first.
QString PeerConnection::addAudioTrack(const QString &sourceDescription, TrackLabel label,
                                      int bitrate, bool dtx)
{
    const int payloadType = nextPayloadType();
    const QString description =
        QStringLiteral("%1 ! audioconvert ! audioresample ! volume name=mute ! audioconvert ! "
                       "opusenc name=encoder audio-type=voice inband-fec=true bitrate=%2 dtx=%4 ! "
                       "rtpopuspay name=payloader pt=%3")
            .arg(sourceDescription)
            .arg(std::clamp(bitrate, 6'000, 510'000))
            .arg(payloadType)
            .arg(dtx ? QStringLiteral("true") : QStringLiteral("false"));
    return addLocalTrack(MediaKind::audio, description, std::move(label), false);
}

// The preview tee sits after the mute and before the encoder, so the sender's own view goes black
// too when muted and needs no decoding. Its queue leaks, so a slow view loses frames instead of
// holding up the encoder. A bitrate below 30000 is raised to that.
QString PeerConnection::addVideoTrack(const QString &sourceDescription, VideoEncoding encoding,
                                      TrackLabel label)
{
    const int payloadType = nextPayloadType();
    // Black frames when muted come from the colour balance: no contrast, no colour.
    const QString description =
        QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! capsfilter name=caps caps=%2 "
                       "! videobalance name=mute ! tee name=preview ! queue ! videoconvert ! "
                       "vp8enc name=encoder deadline=1 cpu-used=8 end-usage=cbr lag-in-frames=0 "
                       "error-resilient=partitions keyframe-max-dist=120 target-bitrate=%3 ! "
                       "rtpvp8pay name=payloader picture-id-mode=15-bit pt=%4 "
                       "preview. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! "
                       "video/x-raw,format=I420 ! appsink name=video sync=false async=false "
                       "max-buffers=2 drop=true")
            .arg(sourceDescription, videoCaps(encoding))
            .arg(std::max(encoding.maxBitrate, 30'000))
            .arg(payloadType);
    return addLocalTrack(MediaKind::video, description, std::move(label), false);
}

// Sends on what another connection receives, without decoding: the source's hub pushes encoded
// frames into this bin's appsrc, and only a payloader runs here. The id is empty when the track is
// unknown, was discarded for its codec, or is H264 or VP9, since the video payloader used here is
// VP8's.
QString PeerConnection::addForwardedTrack(PeerConnection &source, const QString &remoteTrackId,
                                          TrackLabel label)
{
    std::shared_ptr<RemoteTrack> from;
    for (const auto &track : source.remoteTracks_) {
        if (track->info.id == remoteTrackId)
            from = track;
    }
    if (!from || from->info.codec.isEmpty() || from->info.codec == QLatin1String("H264") ||
        from->info.codec == QLatin1String("VP9")) {
        qCWarning(lcGst) << "cannot forward remote track" << remoteTrackId;
        return {};
    }
    const int payloadType = nextPayloadType();
    const QString payloader = from->info.kind == MediaKind::audio
                                  ? QStringLiteral("rtpopuspay name=payloader pt=%1")
                                  : QStringLiteral("rtpvp8pay name=payloader "
                                                   "picture-id-mode=15-bit pt=%1");
    const QString description =
        QStringLiteral("appsrc name=source is-live=true format=time do-timestamp=true "
                       "leaky-type=downstream max-buffers=100 ! ") +
        payloader.arg(payloadType);
    const QString id = addLocalTrack(from->info.kind, description, std::move(label), true);
    if (id.isEmpty())
        return {};
    // addLocalTrack has just appended the track, so back() is it. Its bin is already running, but
    // the appsrc gets no data until addTarget.
    const auto &track = localTracks_.back();
    track->hub = from->hub;
    if (GstElement *appsrc = childByName(track->bin.get(), "source")) {
        track->appsrc = GstRef<GstElement>::adopt(appsrc);
        GstPad *pad = gst_element_get_static_pad(appsrc, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onForwardUpstreamEvent,
                          new std::weak_ptr<ForwardHub>(track->hub),
                          deleteBoxed<std::weak_ptr<ForwardHub>>);
        gst_object_unref(pad);
        track->hub->addTarget(appsrc);
    }
    // The new receiver cannot decode before a key frame.
    if (from->info.kind == MediaKind::video)
        track->hub->requestKeyFrame();
    return id;
}

// The dynamic range first, then the range that RTCP multiplexing leaves free (RFC 5761).
int PeerConnection::nextPayloadType() const
{
    // payloadTypesUsed_ counts tracks added so far, not those present, so a removed track's number
    // is not reused. Counts 0 to 31 give 96 to 127, 32 to 60 give 35 to 63, and from 61 on the
    // result is -1. Only addLocalTrack advances the count, so it arrives at the number its caller
    // wrote into the description.
    if (payloadTypesUsed_ < 32)
        return 96 + payloadTypesUsed_;
    if (payloadTypesUsed_ < 32 + 29)
        return 35 + payloadTypesUsed_ - 32;
    return -1;
}

// Parses the bin, adds it to the pipeline, asks webrtcbin for a sending pad, sets up its
// transceiver, then links and starts. The track is listed only after the link succeeded; if the
// pad is refused or the link fails, the bin is taken out again and the returned id is empty.
QString PeerConnection::addLocalTrack(MediaKind kind, const QString &description, TrackLabel label,
                                      bool forwarded)
{
    if (!isValid())
        return {};
    if (nextPayloadType() < 0) {
        qCWarning(lcGst) << "out of payload types for new tracks";
        return {};
    }
    QString error;
    GstElement *bin = parseBin(description, &error);
    if (!bin) {
        qCWarning(lcGst) << "the track's pipeline does not build:" << error;
        return {};
    }
    auto track = std::make_shared<LocalTrack>();
    track->payloadType = nextPayloadType();
    ++payloadTypesUsed_;
    track->info.id = QStringLiteral("local-%1").arg(nextTrackNumber_++);
    track->info.kind = kind;
    track->info.forwarded = forwarded;
    track->info.streamId = label.streamId.isEmpty() ? randomId() : label.streamId;
    track->info.trackId = label.trackId.isEmpty() ? randomId() : label.trackId;
    // msid parts are tokens: no spaces or line breaks may reach the SDP.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.|{}~!#$%&'*+^`-]"));
    track->info.streamId.remove(unsafe);
    track->info.trackId.remove(unsafe);
    track->bin = GstRef<GstElement>::share(bin);
    if (GstElement *mute = childByName(bin, "mute"))
        track->mute = GstRef<GstElement>::adopt(mute);
    if (GstElement *encoder = childByName(bin, "encoder"))
        track->encoder = GstRef<GstElement>::adopt(encoder);
    if (GstElement *caps = childByName(bin, "caps"))
        track->caps = GstRef<GstElement>::adopt(caps);
    track->tap = tapVideo(bin, core_);

    gst_bin_add(GST_BIN(core_->pipeline), bin);
    GstPad *webrtcPad = gst_element_request_pad_simple(core_->webrtc, "sink_%u");
    if (!webrtcPad) {
        qCWarning(lcGst) << "webrtcbin refused a new sending pad";
        gst_bin_remove(GST_BIN(core_->pipeline), bin);
        return {};
    }
    track->webrtcPad = GstRef<GstPad>::adopt(webrtcPad);
    g_object_set(webrtcPad, "msid", track->info.streamId.toUtf8().constData(), nullptr);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(webrtcPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstCaps *preferences =
            gst_caps_from_string(codecCaps(kind, track->payloadType).toUtf8().constData());
        // Send-only keeps the peer from sending on this transceiver, and the preference makes the
        // SDP name the codec and payload type that the bin's payloader produces.
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     "codec-preferences", preferences, nullptr);
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
    }
    GstPad *binSource = gst_element_get_static_pad(bin, "src");
    const bool linked = binSource && gst_pad_link(binSource, webrtcPad) == GST_PAD_LINK_OK;
    if (binSource)
        gst_object_unref(binSource);
    if (!linked) {
        qCWarning(lcGst) << "cannot link the track to webrtcbin";
        gst_element_release_request_pad(core_->webrtc, webrtcPad);
        gst_bin_remove(GST_BIN(core_->pipeline), bin);
        return {};
    }
    gst_element_sync_state_with_parent(bin);
    localTracks_.push_back(track);
    return track->info.id;
}

// A muted track goes on streaming silence or black frames, so muting needs no negotiation. False
// means an unknown id or a track without a mute element.
bool PeerConnection::setTrackMuted(const QString &localTrackId, bool muted)
{
    for (const auto &track : localTracks_) {
        if (track->info.id != localTrackId)
            continue;
        if (!track->mute)
            return false; // forwarded tracks follow their source
        if (track->info.kind == MediaKind::audio)
            g_object_set(track->mute.get(), "mute", gboolean(muted), nullptr);
        else
            g_object_set(track->mute.get(), "contrast", muted ? 0.0 : 1.0, "saturation",
                         muted ? 0.0 : 1.0, nullptr);
        track->info.muted = muted;
        return true;
    }
    return false;
}

// Retunes a running encoder without negotiation: the new caps make the scaler and rate converter
// ahead of it adapt. A bitrate of 10000 is raised to 30000, as in addVideoTrack. Audio and
// forwarded tracks give false.
bool PeerConnection::setVideoEncoding(const QString &localTrackId, const VideoEncoding &encoding)
{
    for (const auto &track : localTracks_) {
        if (track->info.id != localTrackId || track->info.kind != MediaKind::video ||
            !track->encoder || !track->caps)
            continue;
        g_object_set(track->encoder.get(), "target-bitrate", std::max(encoding.maxBitrate, 30'000),
                     nullptr);
        GstCaps *caps = gst_caps_from_string(videoCaps(encoding).toUtf8().constData());
        g_object_set(track->caps.get(), "caps", caps, nullptr);
        gst_caps_unref(caps);
        return true;
    }
    return false;
}

bool PeerConnection::removeTrack(const QString &localTrackId)
{
    const auto it = std::find_if(localTracks_.begin(), localTracks_.end(),
                                 [&](const auto &t) { return t->info.id == localTrackId; });
    if (it == localTracks_.end())
        return false;
    // This copy keeps the track alive after the erase, until its pad and bin are gone. Leaving the
    // list first means no other method finds it half taken down.
    const auto track = *it;
    localTracks_.erase(it);
    // removeTarget takes the hub's mutex, so once it returns no frame is being pushed into the
    // appsrc that is about to stop.
    if (track->hub)
        track->hub->removeTarget(track->appsrc.get());
    GstElement *bin = track->bin.get();
    gst_element_set_locked_state(bin, TRUE);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(track->webrtcPad.get(), "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // The transceiver stays in webrtcbin, marked inactive; the negotiation requested at the
        // end tells the peer that its media section no longer sends.
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE,
                     nullptr);
        gst_object_unref(transceiver);
    }
    // Until its negotiation completes, webrtcbin holds the track's streaming thread at the pad;
    // stopping the track would wait for that thread forever. Deactivating the pad lets it go.
    gst_pad_set_active(track->webrtcPad.get(), FALSE);
    GstPad *binSource = gst_element_get_static_pad(bin, "src");
    if (binSource) {
        gst_pad_unlink(binSource, track->webrtcPad.get());
        gst_object_unref(binSource);
    }
    gst_element_release_request_pad(core_->webrtc, track->webrtcPad.get());
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(core_->pipeline), bin);
    emit negotiationNeeded();
    return true;
}

QList<LocalTrackInfo> PeerConnection::localTracks() const
{
    QList<LocalTrackInfo> out;
    for (const auto &track : localTracks_)
        out << track->info;
    return out;
}

std::optional<LocalTrackInfo> PeerConnection::localTrack(const QString &localTrackId) const
{
    for (const auto &track : localTracks_) {
        if (track->info.id == localTrackId)
            return track->info;
    }
    return std::nullopt;
}

// The track joins the list only here, with its branch already started. Level readings that came
// earlier matched no track and were dropped by onLevel.
void PeerConnection::onRemotePad(std::shared_ptr<RemoteTrack> track)
{
    const sdp::Msid msid = sdp::msidOfMid(remoteDescription(), track->info.mid);
    track->info.streamId = msid.streamId;
    track->info.trackId = msid.trackId;
    remoteTracks_.push_back(track);
    emit remoteTrackAdded(track->info);
}

// Takes down the branch that onPadAdded built. Qt delivers posted calls in order, so a track
// posted before its pad's removal is listed by now; an unknown pad is ignored. The hub loses its
// source first, so later key frame requests from forwarding connections do nothing.
void PeerConnection::onRemotePadGone(void *pad)
{
    const auto it = std::find_if(remoteTracks_.begin(), remoteTracks_.end(),
                                 [pad](const auto &t) { return t->webrtcPad.get() == pad; });
    if (it == remoteTracks_.end())
        return;
    const auto track = *it;
    remoteTracks_.erase(it);
    track->hub->setSource(nullptr);
    gst_element_set_locked_state(track->bin.get(), TRUE);
    gst_element_set_state(track->bin.get(), GST_STATE_NULL);
    gst_bin_remove(GST_BIN(core_->pipeline), track->bin.get());
    emit remoteTrackRemoved(track->info.id);
}

void PeerConnection::setAudioSink(const QString &description)
{
    if (core_ && !description.trimmed().isEmpty())
        core_->config.audioSink = description;
}

QList<RemoteTrackInfo> PeerConnection::remoteTracks() const
{
    QList<RemoteTrackInfo> out;
    for (const auto &track : remoteTracks_)
        out << track->info;
    return out;
}

std::optional<RemoteTrackInfo> PeerConnection::remoteTrack(const QString &remoteTrackId) const
{
    for (const auto &track : remoteTracks_) {
        if (track->info.id == remoteTrackId)
            return track->info;
    }
    return std::nullopt;
}

// 1.0 leaves the sound as it is; 3.5 is set as 2.0 and -1 as 0. Video and discarded streams have
// no volume element and give false, like an unknown id.
bool PeerConnection::setTrackVolume(const QString &remoteTrackId, double volume)
{
    for (const auto &track : remoteTracks_) {
        if (track->info.id == remoteTrackId && track->volume) {
            g_object_set(track->volume.get(), "volume", std::clamp(volume, 0.0, 2.0), nullptr);
            return true;
        }
    }
    return false;
}

// Finds the track by the name its level element was given, such as level_remote-1. Values under
// silenceDb are raised to it, which also covers the minus infinity that digital silence can
// measure.
void PeerConnection::onLevel(const QString &elementName, double rmsDb, double peakDb)
{
    for (const auto &track : remoteTracks_) {
        if (track->levelName != elementName)
            continue;
        track->rmsDb = std::max(rmsDb, silenceDb);
        track->peakDb = std::max(peakDb, silenceDb);
        track->levelAt = Clock::now();
        emit audioLevel(track->info.id, track->rmsDb, track->peakDb);
        return;
    }
}

// A stopped stream sends no more readings, so its last loud value would stand for good; after 600
// ms the answer is silenceDb instead, as for an unknown id.
double PeerConnection::audioRmsDb(const QString &remoteTrackId) const
{
    for (const auto &track : remoteTracks_) {
        if (track->info.id == remoteTrackId)
            return Clock::now() - track->levelAt < levelLifetime ? track->rmsDb : silenceDb;
    }
    return silenceDb;
}

double PeerConnection::audioPeakDb(const QString &remoteTrackId) const
{
    for (const auto &track : remoteTracks_) {
        if (track->info.id == remoteTrackId)
            return Clock::now() - track->levelAt < levelLifetime ? track->peakDb : silenceDb;
    }
    return silenceDb;
}

// Local ids start with local- and remote ones with remote-, so the two lists hold at most one
// match. viewers follows the number of attached sinks and switches frame conversion on in
// onVideoSample; attaching the same sink twice leaves it at 1 and still returns true. A track
// without a tap, such as audio, gives false.
bool PeerConnection::attachVideoSink(const QString &trackId, QVideoSink *sink)
{
    bool attached = false;
    const auto attach = [&](const auto &tracks) {
        for (const auto &track : tracks) {
            if (track->info.id != trackId || !track->tap || !sink)
                continue;
            if (!track->sinks.contains(sink)) {
                track->sinks << sink;
                ++track->tap->viewers;
            }
            attached = true;
        }
    };
    attach(remoteTracks_);
    attach(localTracks_);
    return attached;
}

void PeerConnection::detachVideoSink(const QString &trackId, QVideoSink *sink)
{
    const auto detach = [&](const auto &tracks) {
        for (const auto &track : tracks) {
            // removeAll returns how many entries went, 0 for a sink that was not attached, so the
            // count moves with the list. At 0, onVideoSample stops converting frames.
            if (track->info.id == trackId && track->tap)
                track->tap->viewers -= int(track->sinks.removeAll(sink));
        }
    };
    detach(remoteTracks_);
    detach(localTracks_);
}

// Unreliable means unordered and without retransmission, so a lost message stays lost and delays
// no other. True says that the channel was created, not that it is open: sendData returns false
// until dataChannelOpened.
bool PeerConnection::createDataChannel(const QString &label, bool reliable)
{
    if (!isValid() || label.isEmpty())
        return false;
    GstStructure *options =
        reliable ? gst_structure_new("application/data-channel", "ordered", G_TYPE_BOOLEAN, TRUE,
                                     nullptr)
                 : gst_structure_new("application/data-channel", "ordered", G_TYPE_BOOLEAN, FALSE,
                                     "max-retransmits", G_TYPE_INT, 0, nullptr);
    GstWebRTCDataChannel *channel = nullptr;
    g_signal_emit_by_name(core_->webrtc, "create-data-channel", label.toUtf8().constData(), options,
                          &channel);
    gst_structure_free(options);
    if (!channel) {
        qCWarning(lcGst) << "webrtcbin refused the data channel" << label;
        return false;
    }
    // The handlers only post to the owner's thread. With this method called there, an opening
    // channel is processed after the insert below, and onDataChannel finds it already known.
    watchChannel(channel, core_);
    dataChannels_.insert(channel, label); // keeps the reference the signal returned
    return true;
}

// A channel the peer created becomes known here, with a reference of our own; the close of an
// unknown one is ignored. Closed channels stay in dataChannels_ until the destructor, so
// openChannels_ alone tells which can be used. A repeated open or close emits nothing.
void PeerConnection::onDataChannel(void *object, bool open)
{
    auto *channel = static_cast<GstWebRTCDataChannel *>(object);
    if (!dataChannels_.contains(channel)) {
        if (!open)
            return;
        gchar *label = nullptr;
        g_object_get(channel, "label", &label, nullptr);
        dataChannels_.insert(g_object_ref(channel), QString::fromUtf8(label));
        g_free(label);
    }
    const QString label = dataChannels_.value(channel);
    if (open && !openChannels_.contains(channel)) {
        openChannels_.insert(channel);
        emit dataChannelOpened(label);
    } else if (!open && openChannels_.remove(channel)) {
        emit dataChannelClosed(label);
    }
}

// Sends through the first open channel with this label, passing over closed ones of the same name.
// False means that none is open or that webrtcbin refused the message. The bytes are copied, so
// the caller may change data afterwards.
bool PeerConnection::sendData(const QString &label, const QByteArray &data)
{
    for (auto it = dataChannels_.cbegin(); it != dataChannels_.cend(); ++it) {
        if (it.value() != label || !openChannels_.contains(it.key()))
            continue;
        GBytes *bytes = g_bytes_new(data.constData(), gsize(data.size()));
        GError *error = nullptr;
        const bool sent = gst_webrtc_data_channel_send_data_full(
            static_cast<GstWebRTCDataChannel *>(it.key()), bytes, &error);
        g_bytes_unref(bytes);
        if (error) {
            qCWarning(lcGst) << "data channel" << label << "refused a message:" << error->message;
            g_error_free(error);
        }
        return sent;
    }
    return false;
}

QStringList PeerConnection::openDataChannels() const
{
    QStringList labels;
    for (void *channel : openChannels_)
        labels << dataChannels_.value(channel);
    return labels;
}

// Asks webrtcbin for its statistics and keeps the RTP streams. On an unusable or closed connection
// the await throws instead of giving an empty list. The reply is one structure whose fields are
// structures themselves, and entries refer to one another by field name, which child resolves.
QCoro::Task<QList<RtpStats>> PeerConnection::stats()
{
    GstElement *webrtc = core_->webrtc;
    auto reply = co_await runPromise("get-stats", [webrtc](void *promise) {
        g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise);
    });
    QList<RtpStats> out;
    if (!reply)
        co_return out;
    // webrtcbin reports streams by SSRC, not by our track ids. A track whose caps have not arrived
    // is left out, and an outbound entry with no match here gets an empty localTrackId.
    QHash<quint32, QString> trackBySsrc;
    for (const auto &track : localTracks_) {
        if (const auto ssrc = sentSsrc(track->webrtcPad.get()))
            trackBySsrc.insert(*ssrc, track->info.id);
    }
    const GstStructure *all = reply.get();
    const auto child = [all](const char *field) -> const GstStructure * {
        if (!field)
            return nullptr;
        const GValue *value = gst_structure_get_value(all, field);
        return value && G_VALUE_HOLDS(value, GST_TYPE_STRUCTURE) ? gst_value_get_structure(value)
                                                                 : nullptr;
    };
    for (int i = 0; i < gst_structure_n_fields(all); ++i) {
        const GstStructure *entry = child(gst_structure_nth_field_name(all, guint(i)));
        GstWebRTCStatsType type{};
        if (!entry || !gst_structure_get_enum(entry, "type", GST_TYPE_WEBRTC_STATS_TYPE,
                                              reinterpret_cast<gint *>(&type)))
            continue;
        if (type != GST_WEBRTC_STATS_INBOUND_RTP && type != GST_WEBRTC_STATS_OUTBOUND_RTP)
            continue;
        RtpStats stats;
        stats.outbound = type == GST_WEBRTC_STATS_OUTBOUND_RTP;
        stats.ssrc = quint32(statInteger(entry, "ssrc"));
        if (stats.outbound) {
            stats.bytes = statInteger(entry, "bytes-sent");
            stats.packets = statInteger(entry, "packets-sent");
            stats.localTrackId = trackBySsrc.value(stats.ssrc);
            // Loss on a sent stream is known to its receiver, so it is read from the entry that
            // remote-id names. While there is no such entry, packetsLost keeps its initial value.
            if (const GstStructure *remote = child(gst_structure_get_string(entry, "remote-id")))
                stats.packetsLost = statInteger(remote, "packets-lost");
        } else {
            stats.bytes = statInteger(entry, "bytes-received");
            stats.packets = statInteger(entry, "packets-received");
            stats.packetsLost = statInteger(entry, "packets-lost");
        }
        out << stats;
    }
    co_return out;
}

} // namespace orvell::media::gst
