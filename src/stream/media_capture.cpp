/*
 * Opens the computer's camera or microphone as GStreamer pipelines and feeds their samples to a
 * sender. MediaCapture::open() asks the source factory for launch descriptions, adds processing()
 * and an appsink to each, and has startTrack() run it on a pool thread until a first sample or a
 * failure. Samples go from onSample() to the track's TrackFeed, which drops them until pointAt()
 * names an appsrc. Each MediaTrack owns its pipeline and gives the device back in stop(). Failures
 * travel as text that starts with an error name and leave open() as CaptureError.
 */
#include "stream/media_capture.h"

#include "stream/camera_request.h"

#include <QSysInfo>
#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

void mediaLog(const QString& text) { qInfo().noquote() << text; }

QString deviceOf(const QString& kind) { return kind == "video"_L1 ? u"camera"_s : u"microphone"_s; }

// Makes a throwaway element, since the installed plugin's class tells which properties it has.
// Naming an unknown property in a launch description would make parsing fail.
bool hasProperty(const char* element, const char* property) {
    GstElement* made = gst_element_factory_make(element, nullptr);
    if (!made) return false;
    const bool has = g_object_class_find_property(G_OBJECT_GET_CLASS(made), property) != nullptr;
    gst_object_unref(made);
    return has;
}

QString processing(const QString& kind, const CaptureConstraints& c) {
    if (kind == "video"_L1) {
        // The camera's nearest mode, then scaled and paced to the ideal.
        return u"videoconvert ! videoscale ! videorate ! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1"_s.arg(
            std::clamp(c.width, 16, 3840)).arg(std::clamp(c.height, 16, 2160)).arg(std::clamp(c.frameRate, 1, 60));
    }
    QString chain = u"audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1"_s;
    const bool wanted = c.echoCancellation || c.noiseSuppression || c.autoGainControl;
    if (wanted && MediaCapture::installed("webrtcdsp")) {
        // Echo cancellation needs the phone's sound, through its probe; without one it stays off.
        const bool echo = c.echoCancellation && !c.echoProbe.isEmpty();
        // Without the playback delay from the sound server, the canceller estimates it itself.
        chain += u" ! webrtcdsp%4 echo-cancel=%1 noise-suppression=%2 gain-control=%3"_s.arg(echo ? "true"_L1 : "false"_L1,
                                                                                          c.noiseSuppression ? "true"_L1 : "false"_L1,
                                                                                          c.autoGainControl ? "true"_L1 : "false"_L1,
                                                                                          hasProperty("webrtcdsp", "delay-agnostic")
                                                                                              ? " delay-agnostic=true"_L1
                                                                                              : ""_L1);
        if (echo) chain += u" probe=%1"_s.arg(c.echoProbe);
        if (c.echoCancellation && !echo) mediaLog(u"webrtc: microphone echo cancellation not applied (no echo probe on the phone's sound)"_s);
    } else if (wanted) {
        mediaLog(u"webrtc: microphone echo cancellation, noise suppression and gain control not applied (no webrtcdsp)"_s);
    }
    return chain;
}

// Runs on the pipeline's streaming thread. The pulled sample is a reference of our own, so it is
// dropped after push(), which keeps nothing of it.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    static_cast<std::shared_ptr<TrackFeed>*>(data)->get()->push(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// What starting one track's pipeline gave: none, or the failure's text.
struct Started {
    GstElement* pipeline = nullptr;
    QString failure;
};

// On a pool thread: to PLAYING, then until the first sample or a failure on the bus.
Started startTrack(const QString& kind, const QString& description, std::shared_ptr<TrackFeed> feed) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // The parser can return a pipeline and an error together, for a description it could only
    // partly build. That counts as a failure too, and the partial pipeline is released.
    if (!pipeline || error) {
        const QString message = error ? QString::fromUtf8(error->message) : u"?"_s;
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return {nullptr, u"NotReadableError: the %1 could not be set up (%2)"_s.arg(deviceOf(kind), message)};
    }
    // "out" is the name open() gives the appsink in its description; the two must stay the same.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    // The callbacks get their own shared reference to the feed on the heap, so it outlives each
    // sample still on its way. The second function deletes that reference when the sink drops the
    // callbacks.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<TrackFeed>(feed),
                               [](gpointer data) { delete static_cast<std::shared_ptr<TrackFeed>*>(data); });
    gst_object_unref(sink);

    QString failure;
    GstBus* bus = gst_element_get_bus(pipeline);
    const GstStateChangeReturn changed = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Real time on purpose: this runs on a pool thread, blocked on the source's bus, where the
    // injected clock's timers cannot fire; the limits bound a device that never answers.
    QElapsedTimer waited;
    waited.start();
    // During the start the feed has no target yet, so pushed() stays 0 and it is started() that
    // reports the first sample.
    while (failure.isEmpty() && feed->pushed() == 0 && !feed->started()) {
        // The 20 ms wait also paces the loop: without an error message it returns null, and the
        // limits below and the feed are checked again.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, GST_MESSAGE_ERROR);
        if (message) {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &err, &debug);
            failure = MediaCapture::worded(deviceOf(kind), int(err->domain), err->code, QString::fromUtf8(err->message),
                                           QString::fromUtf8(debug ? debug : ""));
            g_clear_error(&err);
            g_free(debug);
            gst_message_unref(message);
        } else if (changed == GST_STATE_CHANGE_FAILURE && waited.elapsed() > 200) {
            failure = u"NotReadableError: the %1 could not start"_s.arg(deviceOf(kind));
        } else if (waited.elapsed() > MediaCapture::startLimitMs) {
            failure = u"NotReadableError: the %1 sent nothing"_s.arg(deviceOf(kind));
        }
    }
    gst_object_unref(bus);
    // The pipeline goes to the caller still playing, along with the duty to stop and release it.
    if (failure.isEmpty()) return {pipeline, {}};
    // GStreamer wants an element in the NULL state before its last reference goes; this also
    // closes the device.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return {nullptr, failure};
}

}  // namespace

// ---- constraints

CaptureConstraints CaptureConstraints::microphone() {
    CaptureConstraints c;
    c.audio = true;
    c.echoCancellation = c.noiseSuppression = c.autoGainControl = true;
    return c;
}

CaptureConstraints CaptureConstraints::camera(const CameraRequest& request) {
    CaptureConstraints c;
    c.video = true;
    c.facingMode = request.facing == CameraFacing::front ? u"user"_s : u"environment"_s;
    // Only missing values get a default here; a size or rate out of range is passed on and clamped
    // in processing().
    c.width = request.width.value_or(1280);
    c.height = request.height.value_or(720);
    c.frameRate = request.fps.value_or(30);
    return c;
}

// ---- feed

TrackFeed::~TrackFeed() {
    if (target_) gst_object_unref(target_);
}

void TrackFeed::pointAt(GstElement* appsrc) {
    std::lock_guard lock(mutex_);
    // The new target is referenced before the old one is released, so pointing at the same element
    // again cannot free it in between.
    if (appsrc) gst_object_ref(appsrc);
    if (target_) gst_object_unref(target_);
    target_ = appsrc;
}

void TrackFeed::push(void* sample) {
    // Set before the target is looked at: startTrack() waits for this flag while samples still
    // have nowhere to go.
    started_ = true;
    // Held until the sample is handed over, so once pointAt() returns, the former target gets
    // nothing more.
    std::lock_guard lock(mutex_);
    if (!target_) return;
    // The sender stamps what it gets with its own running time: a track swapped in keeps the
    // line's timestamps going forward instead of jumping back to its own.
    auto* captured = static_cast<GstSample*>(sample);
    // The stamps are cleared on a copy, because the captured buffer belongs to the sample and may
    // be shared.
    GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(captured));
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GstSample* restamped = gst_sample_new(buffer, gst_sample_get_caps(captured), nullptr, nullptr);
    gst_buffer_unref(buffer);
    // The appsrc takes its own reference, so ours is still released below.
    gst_app_src_push_sample(GST_APP_SRC(target_), restamped);
    gst_sample_unref(restamped);
    ++pushed_;
}

// ---- tracks and streams

namespace {
// Atomic because tracks are counted up where they are made and counted down on a pool thread.
std::atomic<int> runningTracks = 0;
}

int MediaTrack::running() { return runningTracks; }

// Takes over the caller's reference to the pipeline; stop() gives it back.
MediaTrack::MediaTrack(QString kind, GstElement* pipeline, std::shared_ptr<TrackFeed> feed)
    : kind_(std::move(kind)), pipeline_(pipeline), feed_(std::move(feed)) {
    if (pipeline_) ++runningTracks;
}

MediaTrack::~MediaTrack() { stop(); }

void MediaTrack::stop() {
    // Cut off first, so the sender gets nothing from this track while its pipeline is still
    // shutting down.
    feed_->pointAt(nullptr);
    // The exchange makes a second call harmless, such as the destructor's after an explicit
    // stop(): it finds no pipeline and returns.
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    if (!pipeline) return;
    // The device counts as held until the source let it go.
    QThreadPool::globalInstance()->start([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        --runningTracks;
    });
}

std::shared_ptr<MediaTrack> MediaStream::firstOf(const QString& kind) const {
    for (const auto& track : tracks_) {
        if (track->kind() == kind) return track;
    }
    return nullptr;
}

void MediaStream::release() {
    // The list is emptied before the tracks stop. Each track stops even if someone else still
    // holds a reference to it.
    for (const auto& track : std::exchange(tracks_, {})) track->stop();
}

// ---- capture

MediaCapture::MediaCapture(SourceFactory factory) : factory_(std::move(factory)) {}

bool MediaCapture::installed(const char* element) {
    GstElementFactory* factory = gst_element_factory_find(element);
    if (factory) gst_object_unref(factory);
    return factory != nullptr;
}

// Tries refusal, absence and use by another program in that order, and the first match wins: a
// text with both "Permission denied" and "busy" becomes NotAllowedError. Besides the error code
// the text is searched, so a cause that comes under a general code is still recognised.
QString MediaCapture::worded(const QString& device, int domain, int code, const QString& message, const QString& debug) {
    const QString all = message + u' ' + debug;
    // Codes are numbered separately in each domain, so they are compared only when the domain is
    // the resource one.
    const bool resource = GQuark(domain) == GST_RESOURCE_ERROR;
    // EACCES and EPERM on Linux; E_ACCESSDENIED when Windows' privacy switch is off.
    if ((resource && code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) || all.contains("Permission denied"_L1, Qt::CaseInsensitive) ||
        all.contains("EACCES"_L1) || all.contains("EPERM"_L1) || all.contains("Operation not permitted"_L1) ||
        all.contains("0x80070005"_L1, Qt::CaseInsensitive) || all.contains("E_ACCESSDENIED"_L1)) {
        return u"NotAllowedError: access to the %1 was refused"_s.arg(device);
    }
    if ((resource && code == GST_RESOURCE_ERROR_NOT_FOUND) || all.contains("No such file or directory"_L1)) {
        return u"NotFoundError: no %1 found"_s.arg(device);
    }
    if ((resource && code == GST_RESOURCE_ERROR_BUSY) || all.contains("busy"_L1, Qt::CaseInsensitive)) {
        return u"NotReadableError: the %1 is in use by another program"_s.arg(device);
    }
    return u"NotReadableError: the %1 could not start (%2)"_s.arg(device, message);
}

namespace {

// A launch-description value in quotes.
QString quoted(const QString& value) {
    QString escaped = value;
    // Backslashes go first; the other way round, those added before the quotes would be doubled
    // too. The value a"b becomes "a\"b".
    escaped.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u"\"%1\""_s.arg(escaped);
}

// The source element for a device the monitor listed, with that device set on it.
std::optional<QString> sourceFor(GstDevice* device) {
    // The element is made only to read its factory name and device from it. startTrack() later
    // builds another from the text.
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) return std::nullopt;
    std::optional<QString> description;
    if (GstElementFactory* factory = gst_element_get_factory(element)) {
        description = QString::fromUtf8(GST_OBJECT_NAME(factory));
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device");
        // Only a string can be written into the description; with a device property of another
        // type the factory name stands alone.
        if (spec && spec->value_type == G_TYPE_STRING) {
            gchar* chosen = nullptr;
            g_object_get(element, "device", &chosen, nullptr);
            if (chosen && *chosen) *description += u" device="_s + quoted(QString::fromUtf8(chosen));
            g_free(chosen);
        }
    }
    gst_object_unref(element);
    return description;
}

}  // namespace

MediaCapture::SourceFactory MediaCapture::devices() {
    // open() calls this on a pool thread, where listing devices may block, and turns a
    // CaptureError thrown here into its own.
    return [](const CaptureConstraints& c) {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        const QString kind = c.video ? u"video"_s : u"audio"_s;
        const QString device = deviceOf(kind);
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, c.video ? "Video/Source" : "Audio/Source", nullptr);
        GList* found = gst_device_monitor_get_devices(monitor);
        gst_object_unref(monitor);
        // The first device the monitor lists is the default one. The sound server lists what
        // its outputs play as sources too; those are no microphone.
        GstDevice* chosen = nullptr;
        for (GList* item = found; item && !chosen; item = item->next) {
            bool playback = false;
            if (GstStructure* properties = gst_device_get_properties(GST_DEVICE(item->data))) {
                const gchar* deviceClass = gst_structure_get_string(properties, "device.class");
                playback = deviceClass && g_str_equal(deviceClass, "monitor");
                gst_structure_free(properties);
            }
            // The chosen device is borrowed from the list, which holds the reference, so
            // sourceFor() must run before the list is freed.
            if (!playback) chosen = GST_DEVICE(item->data);
        }
        if (!chosen) {
            g_list_free_full(found, gst_object_unref);
            throw CaptureError(u"NotFoundError: no %1 found"_s.arg(device).toStdString());
        }
        if (c.video) mediaLog(u"webrtc: camera facing %1 asked; a computer has one default camera"_s.arg(c.facingMode));
        // On Windows the listing only shows that a device exists; the source elements named here
        // then pick their default device.
        if (QSysInfo::kernelType() == QLatin1String("winnt")) {
            g_list_free_full(found, gst_object_unref);
            return QList<Source>{{kind, c.video ? u"mfvideosrc"_s : u"wasapi2src low-latency=true"_s}};
        }
        // The device comes from the monitor, never from the phone.
        const std::optional<QString> source = sourceFor(chosen);
        g_list_free_full(found, gst_object_unref);
        // Without a usable element from the monitor, the usual Linux sources open their default
        // device.
        return QList<Source>{{kind, source.value_or(c.video ? u"v4l2src"_s : u"pulsesrc"_s)}};
    };
}

QCoro::Task<std::shared_ptr<MediaStream>> MediaCapture::open(CaptureConstraints constraints) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Asking the device monitor probes the devices, which may block for a while.
    struct Found {
        QList<Source> sources;
        QString failure;
    };
    // Factory and constraints are copied into the task, so the pool thread does not touch this
    // object. A CaptureError comes back as text in Found and is thrown again after the wait.
    const Found found = co_await QtConcurrent::run([factory = factory_, constraints] {
        try {
            return Found{factory(constraints), {}};
        } catch (const CaptureError& error) {
            return Found{{}, QString::fromUtf8(error.what())};
        }
    });
    if (!found.failure.isEmpty()) throw CaptureError(found.failure.toStdString());
    const QList<Source>& sources = found.sources;
    QList<std::shared_ptr<MediaTrack>> tracks;
    QString failure;
    for (const Source& source : sources) {
        // For a camera this reads: source, conversion to the asked size and rate, then the sink.
        // The sink hands samples over as they come, without waiting for the clock, and drops the
        // oldest once 4 are queued, so a slow reader cannot stall the device.
        const QString description = source.description + u" ! "_s + processing(source.kind, constraints) +
                                    u" ! appsink name=out sync=false max-buffers=4 drop=true"_s;
        auto feed = std::make_shared<TrackFeed>();
        const QString kind = source.kind;
        // Sources start one after another, and the first failure keeps the rest from being tried.
        const Started started = co_await QtConcurrent::run([kind, description, feed] { return startTrack(kind, description, feed); });
        if (!started.pipeline) {
            failure = started.failure;
            break;
        }
        tracks.append(std::make_shared<MediaTrack>(source.kind, started.pipeline, feed));
    }
    if (!failure.isEmpty()) {
        // All or nothing: tracks that did start are stopped, so a failed call leaves no device
        // held.
        for (const auto& track : tracks) track->stop();
        throw CaptureError(failure.toStdString());
    }
    co_return std::make_shared<MediaStream>(tracks);
}
