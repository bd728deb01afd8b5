#pragma once

// Depayloaded frames of one remote track on their way to the connections that forward it, so a
// relay sends what it receives without decoding. The source's appsink pushes into every target's
// appsrc; a target asks the source for a key frame when its own peer needs one.

#include "gst_runtime.h"

#include <gst/gst.h>
#include <mutex>
#include <vector>

namespace orvell::media::gst {

class ForwardHub {
public:
    // From the source's streaming thread: one depayloaded frame with its caps.
    void push(GstSample *sample);
    // From any thread; asks the source's sender for a key frame.
    void requestKeyFrame();
    void addTarget(GstElement *appsrc);
    void removeTarget(GstElement *appsrc);
    // The depayloader whose sender a key frame request reaches; cleared when the source goes.
    void setSource(GstPad *depayloaderSource);

private:
    std::mutex mutex_;
    std::vector<GstRef<GstElement>> targets_;
    GstRef<GstPad> depayloaderSource_;
};

} // namespace orvell::media::gst
