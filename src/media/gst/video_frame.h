#pragma once

// Decoded GStreamer video samples as Qt video frames.

#include <QVideoFrame>
#include <gst/gst.h>

namespace orvell::media::gst {

// A copy of an I420 sample as a Format_YUV420P frame; an invalid frame for anything else.
QVideoFrame toVideoFrame(GstSample *sample);

} // namespace orvell::media::gst
