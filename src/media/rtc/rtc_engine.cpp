/*
 * Turns device ids and capture source ids into GStreamer pipeline descriptions, lists what can be
 * captured, and shows a camera before a room uses it. desktopSources() bundles the description
 * builders, and RtcEngine hands that bundle, with the chosen output, to the rooms it creates, so a
 * room opens devices without knowing how. The ids offered by the lists are the ids the builders
 * take back: a screen id is a position in Qt's screen list, a window id an X11 window number. The
 * preview works on two threads: a GStreamer streaming thread stores the newest frame, and the
 * object's own thread passes it to the views.
 */
#include "rtc/rtc_engine.h"

#include "gst/gst_runtime.h"
#include "gst/video_frame.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QVideoFrame>
#include <atomic>
#include <gst/app/gstappsink.h>
#include <mutex>
#include <xcb/xcb.h>

Q_DECLARE_LOGGING_CATEGORY(lcRtc)

namespace orvell::media::rtc {

namespace {

using gst::GFreeString;
using gst::GstRef;

// Without an id the element stands alone and opens its own default device. An id that
// isSafeDeviceId() refuses gets the same treatment, with a warning, rather than an error. With
// v4l2src and /dev/video0 the result is: v4l2src device="/dev/video0".
QString deviceProperty(const QString &element, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return element;
    if (!isSafeDeviceId(*id)) {
        qCWarning(lcRtc) << "ignoring an unusable device id";
        return element;
    }
    return element + QStringLiteral(" device=\"") + *id + QLatin1Char('"');
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// The result ends in the webrtcdsp element with its properties still open, so the echo-cancel
// setting can be appended as plain text on either path below.
QString microphoneDescription(const AudioCapture &capture, const std::optional<QString> &output)
{
    // The voice processor works on 10 ms blocks at a rate it knows.
    const QString microphone =
        deviceProperty(QStringLiteral("pulsesrc"), capture.deviceId) +
        QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! "
                       "webrtcdsp noise-suppression=%1 gain-control=%2 high-pass-filter=%3 ")
            .arg(boolText(capture.noiseSuppression), boolText(capture.autoGainControl),
                 boolText(capture.highPassFilter));
    if (!capture.echoCancellation)
        return microphone + QStringLiteral("echo-cancel=false");
    // The echo canceller's reference is everything the output device plays, taken from its
    // monitor; the delay to the microphone is estimated, not configured. The reference chain
    // comes first: the track's encoder is appended to the description's last element.
    static std::atomic<int> probes{0};
    // webrtcdsp finds its echo probe by name across the whole process, so each description needs a
    // name of its own: the first is echo_reference_1, the next echo_reference_2. The counter is
    // atomic because it is shared by every room.
    const QString probe = QStringLiteral("echo_reference_%1").arg(++probes);
    // PulseAudio names the monitor of an output after the output itself, so "speakers" is heard
    // through "speakers.monitor". With no chosen output, or one whose id is refused, the default
    // output's monitor is the reference.
    const QString monitor = output && !output->isEmpty() && isSafeDeviceId(*output)
                                ? *output + QStringLiteral(".monitor")
                                : QStringLiteral("@DEFAULT_MONITOR@");
    // Two chains in one description: there is no "!" after the fakesink, so the microphone's
    // pulsesrc starts a chain of its own. The fakesink takes part in neither clock waiting nor
    // preroll, so the reference chain does not hold up the start of the pipeline.
    return QStringLiteral("pulsesrc device=\"%1\" ! audioconvert ! audioresample ! "
                          "audio/x-raw,rate=48000 ! webrtcechoprobe name=%2 ! fakesink sync=false "
                          "async=false ")
               .arg(monitor, probe) +
           microphone + QStringLiteral("echo-cancel=true delay-agnostic=true probe=%1").arg(probe);
}

QString cameraDescription(const VideoCapture &capture)
{
    return deviceProperty(QStringLiteral("v4l2src"), capture.deviceId);
}

// Only a chosen device gets the explicit buffer sizes, given in microseconds: a 60 ms buffer
// filled in 10 ms steps. autoaudiosink picks its sink itself and has no such properties to set.
QString speakerDescription(const std::optional<QString> &device)
{
    if (!device || device->isEmpty())
        return QStringLiteral("autoaudiosink");
    return deviceProperty(QStringLiteral("pulsesink"), device) +
           QStringLiteral(" buffer-time=60000 latency-time=10000");
}

// A GstDevice does not tell its id directly, so an element is made from it and its "device"
// property is read back. That is the same property deviceProperty() writes later. The result is
// empty when no element can be made or it has no such property, and devices() then leaves the
// entry out.
QString deviceId(GstDevice *device)
{
    GstRef<GstElement> element =
        GstRef<GstElement>::adopt(gst_device_create_element(device, nullptr));
    if (!element)
        return {};
    // Reading a property that a class lacks makes GLib log a critical warning and leaves the value
    // unset, so its existence is checked first.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element.get()), "device"))
        return {};
    gchar *value = nullptr;
    g_object_get(element.get(), "device", &value, nullptr);
    return GFreeString(value).toQString();
}

bool isMonitor(GstDevice *device)
{
    GstStructure *properties = gst_device_get_properties(device);
    if (!properties)
        return false;
    const gchar *kind = gst_structure_get_string(properties, "device.class");
    // The string belongs to the structure, so it has to be compared before the structure is freed.
    const bool monitor = kind && qstrcmp(kind, "monitor") == 0;
    gst_structure_free(properties);
    return monitor;
}

// A private connection to the X server for one listing, closed when it goes out of scope. Copying
// is disabled because two copies would disconnect the same connection twice.
struct XcbConnection {
    xcb_connection_t *connection = nullptr;
    XcbConnection()
    {
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect reports failure through an error state on the object it returns, and that
        // object still has to be disconnected. Setting the pointer to null afterwards gives
        // callers a single test for "no display".
        if (connection && xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    ~XcbConnection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    XcbConnection(const XcbConnection &) = delete;
    XcbConnection &operator=(const XcbConnection &) = delete;

    // Asks only for atoms that already exist, so a name no client has registered gives
    // XCB_ATOM_NONE. property() answers that with empty bytes, and callers go on to their
    // fallback.
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        if (name == XCB_ATOM_NONE)
            return {};
        // The length limit counts 32-bit units: 1 << 16 of them are 262144 bytes, room for 65536
        // window ids. A longer value is cut there.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 16), nullptr);
        QByteArray bytes;
        if (reply) {
            bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            free(reply);
        }
        return bytes;
    }
};

struct X11Window {
    quint32 id;
    QString name;
    QSize size;
};

// Window ids come from the window manager's list when there is one, otherwise from the root
// window's children. A window may close between two requests, so every reply after that can be
// null and costs only the detail it would have given.
QList<X11Window> x11Windows()
{
    XcbConnection x;
    if (!x.connection)
        return {};
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data;
    if (!screen)
        return {};
    const xcb_atom_t clientList = x.atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    QList<quint32> ids;
    const QByteArray list = x.property(screen->root, clientList, XCB_ATOM_WINDOW);
    // The property is an array of 4-byte ids: 12 bytes give three windows. An incomplete tail
    // would be ignored.
    for (qsizetype at = 0; at + 4 <= list.size(); at += 4)
        ids << *reinterpret_cast<const quint32 *>(list.constData() + at);
    if (ids.isEmpty()) {
        // No window manager lists them: the mapped top-level windows.
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, screen->root), nullptr);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                    x.connection, xcb_get_window_attributes(x.connection, children[i]), nullptr);
                // Windows with override_redirect set are the ones that bypass window management,
                // such as menus and tooltips. They are not something a user would pick to share.
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                    !attributes->override_redirect)
                    ids << children[i];
                free(attributes);
            }
            free(tree);
        }
    }
    QList<X11Window> windows;
    for (const quint32 id : std::as_const(ids)) {
        // _NET_WM_NAME is UTF-8 by definition. The older WM_NAME is read only when that is missing
        // or empty.
        QString name = QString::fromUtf8(x.property(id, wmName, utf8));
        if (name.isEmpty())
            name = QString::fromLocal8Bit(x.property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        // Stays invalid when the geometry request fails; the window is listed all the same.
        QSize size;
        if (xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, id), nullptr)) {
            size = QSize(geometry->width, geometry->height);
            free(geometry);
        }
        windows << X11Window{id, name, size};
    }
    return windows;
}

// Window 0 makes grabWindow take the whole screen. The picture is fitted into `size` with its
// proportions kept: 1920x1080 into 320x240 gives 320x180. Every failure yields a null image, which
// callers store or skip as "no preview".
QImage thumbnail(QScreen *screen, quintptr window, QSize size)
{
    if (!screen || !size.isValid())
        return {};
    const QImage image = screen->grabWindow(WId(window)).toImage();
    if (image.isNull())
        return {};
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

bool isSafeDeviceId(const QString &id)
{
    // The set holds no quote, no space and no exclamation mark, which are the characters that
    // would end a quoted value or start another element in a pipeline description. Ids such as
    // /dev/video0 fit it.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.:/@+-]{1,200}$"));
    return allowed.match(id).hasMatch();
}

QString x11CaptureDescription(const QString &sourceId)
{
    static const QRegularExpression screenId(QStringLiteral("^screen:(\\d{1,2})$"));
    static const QRegularExpression windowId(QStringLiteral("^window:(\\d{1,10})$"));
    // Only the number parsed from the digits reaches the description, not the caller's text. Ten
    // digits are enough for the largest 32-bit window id, 4294967295.
    if (const auto match = windowId.match(sourceId); match.hasMatch())
        return QStringLiteral("ximagesrc xid=%1 use-damage=false show-pointer=true")
            .arg(match.captured(1).toULongLong());
    const auto match = screenId.match(sourceId);
    if (!match.hasMatch())
        return {};
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = match.captured(1).toInt();
    // The index refers to the screens present now. If one was unplugged since the list was made
    // the result can be empty, which setScreenShareEnabled() turns into an error.
    if (index >= screens.size())
        return {};
    QScreen *screen = screens[index];
    // Qt gives the size in device-independent pixels while ximagesrc counts real ones, hence the
    // ratio. The end coordinates are inclusive, hence the -1: a 1280x720 screen at ratio 1.5
    // starting at 0,0 becomes endx=1919 and endy=1079.
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    const int left = int(area.x() * ratio);
    const int top = int(area.y() * ratio);
    return QStringLiteral("ximagesrc startx=%1 starty=%2 endx=%3 endy=%4 use-damage=false "
                          "show-pointer=true")
        .arg(left)
        .arg(top)
        .arg(left + int(area.width() * ratio) - 1)
        .arg(top + int(area.height() * ratio) - 1);
}

MediaSources desktopSources()
{
    MediaSources sources;
    sources.microphone = microphoneDescription;
    sources.camera = cameraDescription;
    // The capture settings do not shape this description. Frame rate, size and bitrate reach the
    // encoder through publishVideo().
    sources.screen = [](const QString &id, const VideoCapture &) {
        return x11CaptureDescription(id);
    };
    sources.speaker = speakerDescription;
    return sources;
}

// Camera preview ---------------------------------------------------------------------------------

struct PipelineVideo::Shared {
    // Guards `latest` and `posted`, which both threads change.
    std::mutex mutex;
    QVideoFrame latest;
    // True while a deliver() call is waiting in the event loop, so at most one is queued at a
    // time.
    bool posted = false;
    QPointer<PipelineVideo> owner;
};

namespace {

GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data);

} // namespace

// Failure does not throw: m_pipeline is set only at the very end, so every early return leaves
// isRunning() false. cameraPreview() relies on that.
PipelineVideo::PipelineVideo(const QString &description)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    if (!gst::ensureRuntime())
        return;
    const QString full =
        description + QStringLiteral(" ! videoconvert ! video/x-raw,format=I420 ! appsink "
                                     "name=preview sync=false max-buffers=2 drop=true");
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(full.toUtf8().constData(), &error);
    // gst_parse_launch can return a partly built pipeline together with an error. That counts as a
    // failure too, so the pipeline has to be released as well.
    if (error) {
        qCWarning(lcRtc) << "preview pipeline:" << error->message;
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "preview");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onPreviewSample;
    // The sink keeps a heap-allocated weak pointer, and the last argument deletes it when the sink
    // drops its callbacks. Being weak, it does not keep the shared state alive for a preview that
    // has gone.
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, new std::weak_ptr<Shared>(m_shared),
        [](gpointer data) { delete static_cast<std::weak_ptr<Shared> *>(data); });
    gst_object_unref(sink);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcRtc) << "preview pipeline does not start";
        // An element must be back in the NULL state before its last reference is dropped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return;
    }
    m_pipeline = pipeline;
}

// Going to NULL waits for the streaming thread to stop, so no new sample callback starts after it.
// The mutex must not be held here, because a callback in progress may need it to finish.
PipelineVideo::~PipelineVideo()
{
    if (auto *pipeline = static_cast<GstElement *>(m_pipeline)) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

void PipelineVideo::attach(QVideoSink *sink)
{
    // A sink attached twice would otherwise be given every frame twice.
    if (sink && !m_sinks.contains(sink))
        m_sinks << sink;
}

void PipelineVideo::detach(QVideoSink *sink)
{
    m_sinks.removeAll(sink);
}

void PipelineVideo::deliver()
{
    QVideoFrame frame;
    {
        std::lock_guard lock(m_shared->mutex);
        // Taking the frame and clearing `posted` under one lock means a sample arriving right
        // after it queues a new call. The lock is released before the views are touched, so a slow
        // one does not hold up the streaming thread.
        frame = std::exchange(m_shared->latest, QVideoFrame());
        m_shared->posted = false;
    }
    if (!frame.isValid())
        return;
    for (const auto &sink : std::as_const(m_sinks)) {
        if (sink)
            sink->setVideoFrame(frame);
    }
}

namespace {

// Runs on the streaming thread. The sample is pulled even when the preview has gone, and every
// path returns GST_FLOW_OK, so one unusable frame does not stop the pipeline. If three frames
// arrive before deliver() runs, the first queues the call, the others replace `latest`, and only
// the third is shown.
GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data)
{
    auto shared = static_cast<std::weak_ptr<PipelineVideo::Shared> *>(data)->lock();
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    QVideoFrame frame = gst::toVideoFrame(sample);
    gst_sample_unref(sample);
    if (!shared || !frame.isValid())
        return GST_FLOW_OK;
    std::lock_guard lock(shared->mutex);
    shared->latest = frame;
    if (shared->posted)
        return GST_FLOW_OK;
    shared->posted = true;
    // Only the newest frame is kept: a slow view skips frames instead of queueing them.
    QMetaObject::invokeMethod(
        shared->owner.data(),
        [owner = shared->owner] {
            if (owner)
                owner->deliver();
        },
        Qt::QueuedConnection);
    return GST_FLOW_OK;
}

} // namespace

// Desktop capture --------------------------------------------------------------------------------

QCoro::Task<QList<CaptureSource>> X11Capture::sources(CaptureKind kind, QSize thumbnailSize)
{
    QList<CaptureSource> list;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (kind == CaptureKind::screens) {
        for (int i = 0; i < screens.size(); ++i) {
            QScreen *screen = screens[i];
            CaptureSource source;
            // The id is the position in the current screen list, and x11CaptureDescription() looks
            // it up in the same list later. The two must keep using the same order.
            source.id = QStringLiteral("screen:%1").arg(i);
            source.name = screens.size() == 1 ? QStringLiteral("Весь экран")
                                              : QStringLiteral("Экран %1").arg(i + 1);
            source.size = screen->geometry().size() * screen->devicePixelRatio();
            const QImage whole = thumbnail(screen, 0, QSize(1 << 14, 1 << 14));
            if (!whole.isNull())
                source.thumbnail =
                    whole.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            list << source;
        }
        co_return list;
    }
    // Foreign windows can be listed only through X11. On any other Qt platform the list comes back
    // empty, not as an error.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        co_return list;
    QScreen *primary = QGuiApplication::primaryScreen();
    for (const X11Window &window : x11Windows()) {
        CaptureSource source;
        source.id = QStringLiteral("window:%1").arg(window.id);
        source.name = window.name;
        source.size = window.size;
        source.thumbnail = thumbnail(primary, window.id, thumbnailSize);
        list << source;
    }
    co_return list;
}

// Engine -----------------------------------------------------------------------------------------

RtcEngine::RtcEngine(MediaSources sources)
    : m_sources(std::move(sources))
{}

// The room gets copies of the sources and the current output. A later selectDefaultOutput()
// affects rooms created after it; an existing room changes through its own switchActiveDevice().
std::unique_ptr<Room> RtcEngine::createRoom(const RoomOptions &options)
{
    return std::make_unique<RtcRoom>(options, m_sources, m_output);
}

QCoro::Task<QList<Device>> RtcEngine::devices(DeviceKind kind)
{
    QList<Device> list;
    if (!gst::ensureRuntime())
        co_return list;
    const char *classes = kind == DeviceKind::audioInput    ? "Audio/Source"
                          : kind == DeviceKind::audioOutput ? "Audio/Sink"
                                                            : "Video/Source";
    // The monitor is not started, so asking for the devices probes them once and no change
    // notifications follow.
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, classes, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        auto *device = static_cast<GstDevice *>(item->data);
        // A sound server lists the monitor of each output as an audio source too. It would look
        // like a microphone that records the speakers.
        if (kind == DeviceKind::audioInput && isMonitor(device))
            continue;
        const QString id = deviceId(device);
        // An id that deviceProperty() would refuse is not offered, since choosing it would
        // silently open the default device.
        if (id.isEmpty() || !isSafeDeviceId(id))
            continue;
        const QString label = GFreeString(gst_device_get_display_name(device)).toQString();
        const Device entry{id, label.isEmpty() ? id : label};
        if (!list.contains(entry))
            list << entry;
    }
    // The list holds a reference to every device, including those skipped above, and they are
    // released together here.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    co_return list;
}

QCoro::Task<void> RtcEngine::selectDefaultOutput(QString deviceId)
{
    // An empty id means "no choice", which the builders turn into the default device.
    m_output = deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId);
    co_return;
}

QCoro::Task<VideoTrackPtr> RtcEngine::cameraPreview(std::optional<QString> deviceId)
{
    VideoCapture capture;
    capture.deviceId = deviceId;
    auto video = std::make_shared<PipelineVideo>(m_sources.camera(capture));
    // A preview that did not start is dropped here and the caller gets the exception. Otherwise
    // the returned pointer owns the pipeline, and the camera is released when its last holder lets
    // go.
    if (!video->isRunning())
        throw std::runtime_error("камера недоступна");
    co_return video;
}

} // namespace orvell::media::rtc
