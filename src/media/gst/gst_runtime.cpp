/*
 * Starts GStreamer at most once per process and checks that the element factories a peer
 * connection needs are installed; the first caller's verdict is kept for the life of the process.
 */
#include "gst_runtime.h"

#include <mutex>

Q_LOGGING_CATEGORY(lcGst, "orvell.media.gst")

namespace orvell::media::gst {

bool ensureRuntime()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcGst) << "GStreamer did not start:"
                             << (error ? QString::fromUtf8(error->message) : QString());
            if (error)
                g_error_free(error);
            return;
        }
        usable = hasElements({"webrtcbin", "nicesrc", "dtlsenc", "opusenc", "opusdec"});
        if (!usable)
            qCWarning(lcGst) << "GStreamer lacks the WebRTC elements (plugins-bad, nice, opus)";
    });
    return usable;
}

bool hasElements(std::initializer_list<const char *> factories)
{
    // A factory that is found comes with a reference, dropped at once since only its existence
    // matters. An empty list yields true.
    for (const char *name : factories) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

} // namespace orvell::media::gst
