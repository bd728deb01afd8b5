#pragma once

// The process-wide side of our GStreamer use: one gst_init, the log category, and small owning
// handles so that every reference we take is dropped on every path.

#include <QLoggingCategory>
#include <QString>
#include <gst/gst.h>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcGst)

namespace orvell::media::gst {

// Initialises GStreamer once per process; safe from any thread and cheap after the first call.
// Returns false (and logs) when the installation lacks what a peer connection needs.
bool ensureRuntime();

// Whether every element factory named is installed (for tests and for degrading gracefully).
bool hasElements(std::initializer_list<const char *> factories);

// An owned reference to a GstObject (elements, pads, buses).
template <typename T>
class GstRef {
public:
    GstRef() = default;
    // Takes over a reference the caller already owns.
    static GstRef adopt(T *object)
    {
        GstRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static GstRef share(T *object)
    {
        if (object)
            gst_object_ref(object);
        return adopt(object);
    }
    GstRef(const GstRef &other)
        : object_(other.object_)
    {
        if (object_)
            gst_object_ref(object_);
    }
    GstRef(GstRef &&other) noexcept
        : object_(std::exchange(other.object_, nullptr))
    {}
    GstRef &operator=(GstRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GstRef()
    {
        if (object_)
            gst_object_unref(object_);
    }
    T *get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T *object_ = nullptr;
};

// A string GLib allocated.
struct GFreeString {
    gchar *text = nullptr;
    GFreeString() = default;
    explicit GFreeString(gchar *t)
        : text(t)
    {}
    GFreeString(const GFreeString &) = delete;
    GFreeString &operator=(const GFreeString &) = delete;
    ~GFreeString() { g_free(text); }
    QString toQString() const { return text ? QString::fromUtf8(text) : QString(); }
};

} // namespace orvell::media::gst
