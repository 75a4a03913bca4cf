/*
 * Turns a video-for-Linux camera into QImages at about five a second. start() builds a GStreamer
 * pipeline and wires two callbacks before it asks for PLAYING: one copies each sample into a
 * QImage, the other sorts a bus error into a CameraProblem. Both run on GStreamer's threads and
 * reach the source through a shared GstRelay, which carries the work that emits the signals.
 * stop() gives up the pipeline and leaves its shutdown to a separate thread.
 */
#include "stream/camera_frames.h"

#include "stream/gst_relay.h"

#include <QDebug>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <thread>

namespace {

// A few pictures a second are plenty for reading a code, and keep the decoding cheap.
constexpr const char* cameraPipeline =
    "v4l2src name=camera ! videorate ! video/x-raw,framerate=5/1 ! videoconvert ! videoscale "
    "! video/x-raw,format=BGRx,width=640,pixel-aspect-ratio=1/1 ! appsink name=frames max-buffers=1 drop=true sync=false";

CameraFrameSource::Factory& installedFactory() {
    static CameraFrameSource::Factory factory;
    return factory;
}

// Gives a null image when the caps are not raw video or the buffer cannot be mapped; the caller
// drops it. The pixels are copied, so the image outlives the sample.
QImage pictureOf(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) return {};
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    QImage image(width, height, QImage::Format_RGB32);   // BGRx on little-endian machines
    // Rows are copied one at a time because the buffer's stride may exceed the visible row: 640
    // pixels take 2560 bytes, yet row y starts at y * stride.
    const int row = std::min<int>(width * 4, image.bytesPerLine());
    for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), pixels + qsizetype(y) * stride, size_t(row));
    gst_video_frame_unmap(&frame);
    return image;
}

// Takes null too, which ends as `other`, like an error outside the resource domain. The error
// stays the caller's to free.
CameraProblem problemOf(GError* error) {
    if (error && error->domain == GST_RESOURCE_ERROR) {
        if (error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) return CameraProblem::permissionRefused;
        if (error->code == GST_RESOURCE_ERROR_NOT_FOUND) return CameraProblem::unsupported;
        // A device node the user may not open.
        if (error->code == GST_RESOURCE_ERROR_OPEN_READ || error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE) {
            // These codes do not tell a refusal from other open failures, so the text decides;
            // leaving out the first letter matches both "Permission" and "permission".
            return error->message && std::strstr(error->message, "ermission") ? CameraProblem::permissionRefused
                                                                                : CameraProblem::unsupported;
        }
    }
    return CameraProblem::other;
}

// The camera through GStreamer's video-for-Linux source.
class GstCameraSource final : public CameraFrameSource {
public:
    GstCameraSource() : relay_(std::make_shared<GstRelay>(this)) {}
    ~GstCameraSource() override {
        // The pipeline may outlive this object, since stop() shuts it down on another thread, so
        // the relay lets go of the object first.
        relay_->detach();
        stop();
    }

    void start() override {
        if (pipeline_) return;
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(cameraPipeline, &error);
        // gst_parse_launch can return a pipeline and an error together, so either one is checked
        // and released on its own.
        if (!pipeline_ || error) {
            // No video-for-Linux source on this system: there is no camera to use.
            qWarning().noquote() << QStringLiteral("camera: no pipeline (%1)").arg(error ? QString::fromUtf8(error->message) : QString());
            if (error) g_error_free(error);
            if (pipeline_) gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            emit failed(CameraProblem::unsupported);
            return;
        }
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "frames");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
            GstSample* sample = gst_app_sink_pull_sample(appsink);
            // Returning OK without a picture keeps the stream running; an error value would end
            // it.
            if (!sample) return GST_FLOW_OK;
            QImage picture = pictureOf(sample);
            gst_sample_unref(sample);
            if (!picture.isNull()) {
                GstRelay::from(data).post<GstCameraSource>(
                    [picture = std::move(picture)](GstCameraSource* source) { emit source->frame(picture); });
            }
            return GST_FLOW_OK;
        };
        // Each hold() given as user data is paired with a release() that GStreamer calls when it
        // drops the callback.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, GstRelay::hold(relay_),
                                   [](gpointer data) { GstRelay::release(data, nullptr); });
        gst_object_unref(sink);
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, [](GstBus*, GstMessage* message, gpointer data) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const CameraProblem problem = problemOf(error);
                qWarning().noquote() << QStringLiteral("camera: %1").arg(error ? QString::fromUtf8(error->message) : QString());
                if (error) g_error_free(error);
                GstRelay::from(data).post<GstCameraSource>([problem](GstCameraSource* source) {
                    // Stopping first clears pipeline_, so a receiver of failed() may call start()
                    // again at once.
                    source->stop();
                    emit source->failed(problem);
                });
            }
            return GST_BUS_PASS;
        }, GstRelay::hold(relay_), [](gpointer data) { GstRelay::release(data, nullptr); });
        gst_object_unref(bus);
        // A refusal to start arrives as an error on the bus, which says why.
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    }

    void stop() override {
        if (!pipeline_) return;
        GstElement* pipeline = pipeline_;
        // Cleared here so that a new start() need not wait for the old pipeline; the thread
        // captures only the local pointer and owns that reference.
        pipeline_ = nullptr;
        // Setting a pipeline to NULL can block on the device: retire it away from the UI thread.
        std::thread([pipeline] {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }).detach();
    }

private:
    std::shared_ptr<GstRelay> relay_;
    GstElement* pipeline_ = nullptr;
};

}  // namespace

std::unique_ptr<CameraFrameSource> CameraFrameSource::system() {
    // An empty factory tests false, which selects the real camera.
    if (const Factory& factory = installedFactory()) return factory();
    return std::make_unique<GstCameraSource>();
}

void CameraFrameSource::setFactory(Factory factory) { installedFactory() = std::move(factory); }
