/*
 * Fans the encoded frames of one received track out to the appsrc of each connection that forwards
 * it, and carries key frame requests the other way. One mutex guards the target list and the
 * source pad, because frames, requests and target changes come from different threads; as push
 * holds it throughout, no frame reaches a target after removeTarget has returned.
 */
#include "forward_hub.h"

#include <algorithm>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

namespace orvell::media::gst {

void ForwardHub::push(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (!buffer)
        return;
    std::lock_guard lock(mutex_);
    for (const auto &target : targets_) {
        auto *appsrc = GST_APP_SRC(target.get());
        GstCaps *current = gst_app_src_get_caps(appsrc);
        if (caps && (!current || !gst_caps_is_equal(current, caps)))
            gst_app_src_set_caps(appsrc, caps);
        if (current)
            gst_caps_unref(current);
        // The target pipeline runs on its own clock: it stamps the frame as it takes it.
        GstBuffer *copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(appsrc, copy);
    }
}

void ForwardHub::requestKeyFrame()
{
    // The pad's reference is copied out and the event sent after the lock is dropped, so its
    // handling upstream cannot hold up push.
    GstRef<GstPad> pad;
    {
        std::lock_guard lock(mutex_);
        pad = depayloaderSource_;
    }
    if (pad)
        gst_pad_send_event(
            pad.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
}

void ForwardHub::addTarget(GstElement *appsrc)
{
    std::lock_guard lock(mutex_);
    targets_.push_back(GstRef<GstElement>::share(appsrc));
}

void ForwardHub::removeTarget(GstElement *appsrc)
{
    std::lock_guard lock(mutex_);
    std::erase_if(targets_, [appsrc](const auto &t) { return t.get() == appsrc; });
}

void ForwardHub::setSource(GstPad *depayloaderSource)
{
    std::lock_guard lock(mutex_);
    depayloaderSource_ = GstRef<GstPad>::share(depayloaderSource);
}

} // namespace orvell::media::gst
