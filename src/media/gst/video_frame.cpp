/*
 * Copies the three planes of an I420 sample into a new Qt frame, row by row. The sample is mapped
 * for reading before the frame is mapped for writing, and both outcomes of the second mapping
 * reach the unmapping of the first.
 */
#include "video_frame.h"

#include <QVideoFrameFormat>
#include <algorithm>
#include <cstring>
#include <gst/video/video.h>

namespace orvell::media::gst {

QVideoFrame toVideoFrame(GstSample *sample)
{
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return {};
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, buffer, GST_MAP_READ))
        return {};
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            // Chroma planes have half the size, rounded up: a 5x3 picture has 3x2 chroma samples.
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int rowBytes = plane == 0 ? width : (width + 1) / 2;
            const auto *from =
                static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
            uchar *to = frame.bits(plane);
            const int toStride = frame.bytesPerLine(plane);
            // The two strides may differ, so a plane cannot be copied in one block; the smallest
            // of the three lengths keeps the copy within both rows.
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + qsizetype(row) * toStride, from + qsizetype(row) * fromStride,
                            size_t(std::min(rowBytes, std::min(fromStride, toStride))));
        }
        frame.unmap();
    } else {
        frame = {};
    }
    gst_video_frame_unmap(&source);
    return frame;
}

} // namespace orvell::media::gst
