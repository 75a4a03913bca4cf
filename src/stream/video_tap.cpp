#include "stream/video_tap.h"

#include "stream/gst_relay.h"
#include "stream/video_renderer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>

namespace {

using TapRef = std::shared_ptr<VideoTap>;

void releaseTap(gpointer data) { delete static_cast<TapRef*>(data); }

qint64 monotonicNs() { return static_cast<qint64>(g_get_monotonic_time()) * 1000; }

// The decoded frame as a QImage over the buffer's own bytes, which stay mapped until the last
// copy of the image goes (a picture is 3.7 MB: copying it cost the path to the screen most of
// a millisecond). BGRx is RGB32 on little-endian machines. The appsink offers no pool, so the
// converter's own has no upper bound: pictures held here never stall the decoder.
QImage toImage(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    auto* frame = new GstVideoFrame;
    if (!gst_video_frame_map(frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        delete frame;
        return {};
    }
    return QImage(
        static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)), GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), QImage::Format_RGB32,
        [](void* mapped) {
            auto* held = static_cast<GstVideoFrame*>(mapped);
            gst_video_frame_unmap(held);
            delete held;
        },
        frame);
}

}  // namespace

std::shared_ptr<VideoTap> VideoTap::install(GstElement* decoder, GstElement* appsink) {
    auto tap = std::make_shared<VideoTap>();
    auto probe = [&](const char* padName, GstPadProbeCallback callback) {
        GstPad* pad = gst_element_get_static_pad(decoder, padName);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, callback, new TapRef(tap), releaseTap);
        gst_object_unref(pad);
    };
    probe("sink", [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        (*static_cast<TapRef*>(data))->decodeStarted(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
        return GST_PAD_PROBE_OK;
    });
    probe("src", [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        (*static_cast<TapRef*>(data))->decoded(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
        return GST_PAD_PROBE_OK;
    });
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        // Stamped before the picture leaves the sample and is scaled, so both count in the latency.
        const qint64 arrivedNs = monotonicNs();
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        (*static_cast<TapRef*>(data))->picture(toImage(sample), arrivedNs);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new TapRef(tap), releaseTap);
    return tap;
}

void VideoTap::scaleFor(QSize devicePixels) {
    const bool none = devicePixels.width() <= 0 || devicePixels.height() <= 0;
    scaleFor_.store(none ? 0 : quint64(devicePixels.width()) << 32 | quint32(devicePixels.height()), std::memory_order_relaxed);
}

QSize VideoTap::scaledFor() const {
    const quint64 packed = scaleFor_.load(std::memory_order_relaxed);
    return packed == 0 ? QSize() : QSize(int(packed >> 32), int(quint32(packed)));
}

QSize VideoTap::fittedSize(QSize picture, QSize box) {
    if (picture.isEmpty() || box.isEmpty()) return {};
    return QSizeF(picture).scaled(QSizeF(box), Qt::KeepAspectRatio).toSize();
}

QImage VideoTap::fitted(const QImage& image) {
    const QSize box = scaledFor();
    if (box.isEmpty() || image.isNull()) return {};
    const QSize size = fittedSize(image.size(), box);
    // An enlargement is left to the paint, which scales only the part that shows.
    if (size.isEmpty() || size.width() >= image.width() || size.height() >= image.height()) return {};
    return scaler_.scale(image, size);
}

void VideoTap::attach(std::shared_ptr<GstRelay> relay) {
    {
        std::lock_guard lock(mutex_);
        relay_ = std::move(relay);
        if (!relay_ || !waiting_) return;
        relay = relay_;
    }
    relay->post<VideoRenderer>([](VideoRenderer* renderer) { renderer->deliverWaiting(); });
}

std::optional<VideoTap::Picture> VideoTap::takePicture() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
}

bool VideoTap::pictureWaiting() {
    std::lock_guard lock(mutex_);
    return waiting_.has_value();
}

VideoTap::Figures VideoTap::figures() {
    std::lock_guard lock(mutex_);
    return figures_;
}

// The decoder works on one access unit at a time here (no frame threading in flight for the
// statistics' purpose): the time from its input to its next output is its decode time.
void VideoTap::decodeStarted(quint64) {
    std::lock_guard lock(mutex_);
    decodeStartNs_ = monotonicNs();
}

void VideoTap::decoded(quint64) {
    std::lock_guard lock(mutex_);
    ++figures_.framesDecoded;
    if (decodeStartNs_) figures_.totalDecodeTime += double(monotonicNs() - *decodeStartNs_) / 1e9;
    decodeStartNs_.reset();
}

void VideoTap::picture(QImage image, qint64 now) {
    // Before the lock: the Qt thread may take the waiting picture meanwhile.
    QImage scaled = fitted(image);
    std::shared_ptr<GstRelay> relay;
    {
        std::lock_guard lock(mutex_);
        if (lastPictureNs_) {
            // A freeze as browsers count it: a gap above three mean gaps and above mean + 150 ms.
            const double gap = double(now - *lastPictureNs_) / 1e9;
            if (meanGap_ > 0 && gap > std::max(3 * meanGap_, meanGap_ + 0.150)) {
                ++figures_.freezeCount;
                figures_.totalFreezesDuration += gap;
            }
            meanGap_ = meanGap_ > 0 ? meanGap_ * 0.9 + gap * 0.1 : gap;
        }
        lastPictureNs_ = now;
        if (image.isNull()) return;
        // A picture already waiting is replaced, not queued. With a relay attached its delivery
        // is posted (by attach() or here), so the Qt thread was due to take it and it counts as
        // dropped; before the renderer attaches, pictures simply give way to newer ones.
        const bool posted = waiting_.has_value();
        if (posted && relay_) ++figures_.picturesReplaced;
        waiting_ = Picture{std::move(image), std::move(scaled), now};
        if (posted || !relay_) return;
        relay = relay_;
    }
    relay->post<VideoRenderer>([](VideoRenderer* renderer) { renderer->deliverWaiting(); });
}
