#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

struct CameraRequest;
typedef struct _GstElement GstElement;

// What a capture asks of the computer's microphone or camera, in the web's terms.
struct CaptureConstraints {
    bool audio = false;
    bool echoCancellation = false;
    bool noiseSuppression = false;
    bool autoGainControl = false;
    bool video = false;
    QString facingMode;   // "user" or "environment"; a desktop has one default camera
    int width = 1280;     // ideal sizes and rate
    int height = 720;
    int frameRate = 30;
    // The sound that echo cancellation removes: the name of an echo probe on the phone's sound.
    QString echoProbe;

    static CaptureConstraints microphone();
    static CaptureConstraints camera(const CameraRequest& request);
};

// A capture that failed, worded as the web words it ("NotAllowedError: …",
// "NotFoundError: …", "NotReadableError: …"): the viewer looks for "NotAllowed".
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a captured track's samples go: the sender that carries it, or nowhere. Shared between
// the track's streaming thread and the Qt thread.
class TrackFeed {
public:
    ~TrackFeed();
    // `appsrc` is referenced while it is the target; none stops the flow.
    void pointAt(GstElement* appsrc);
    // From the capture's streaming thread.
    void push(void* sample);
    qint64 pushed() const { return pushed_; }
    // A sample came from the source, whether or not it went anywhere.
    bool started() const { return started_; }

private:
    std::mutex mutex_;
    GstElement* target_ = nullptr;
    std::atomic<qint64> pushed_ = 0;
    std::atomic<bool> started_ = false;
};

// One running capture of one kind ("audio" or "video"): its own small pipeline, from the device
// to raw samples, which its feed hands to a sender.
class MediaTrack {
public:
    MediaTrack(QString kind, GstElement* pipeline, std::shared_ptr<TrackFeed> feed);
    ~MediaTrack();
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    const QString& kind() const { return kind_; }
    const std::shared_ptr<TrackFeed>& feed() const { return feed_; }
    bool stopped() const { return pipeline_ == nullptr; }
    // Tracks of the process whose device is still held, until their source let it go.
    static int running();
    // Lets the device go; going to NULL can block, so that happens on a pool thread.
    void stop();

private:
    QString kind_;
    GstElement* pipeline_;
    std::shared_ptr<TrackFeed> feed_;
};

// What one capture handed out: its tracks, released together.
class MediaStream {
public:
    explicit MediaStream(QList<std::shared_ptr<MediaTrack>> tracks) : tracks_(std::move(tracks)) {}
    std::shared_ptr<MediaTrack> firstOf(const QString& kind) const;
    // Stops each track in turn; the stream holds nothing afterwards.
    void release();

private:
    QList<std::shared_ptr<MediaTrack>> tracks_;
};

// Opens the default microphone or camera with constraints and hands out a stream of tracks.
// Sources come from a factory: the devices on this computer, or test patterns and scripted
// failures under test.
class MediaCapture {
public:
    // A source of one kind, as a GStreamer description ending in its raw output.
    struct Source {
        QString kind;          // "audio" or "video"
        QString description;   // e.g. "pulsesrc", "v4l2src device=/dev/video0"
    };
    // The sources for a capture with these constraints, asked off the Qt thread; throws
    // CaptureError when none can be had.
    using SourceFactory = std::function<QList<Source>(const CaptureConstraints&)>;

    // How long a source may take to produce its first sample.
    static constexpr int startLimitMs = 5000;

    explicit MediaCapture(SourceFactory factory = devices());

    // The computer's default devices: asks the device monitor first, so that a missing device
    // is named before anything is built.
    static SourceFactory devices();

    // Starts every source off the Qt thread and waits for its first sample or its failure.
    QCoro::Task<std::shared_ptr<MediaStream>> open(CaptureConstraints constraints);

    // Whether this GStreamer has the element.
    static bool installed(const char* element);

    // A failure read from a source's bus, worded for the web ("camera" or "microphone").
    static QString worded(const QString& device, int domain, int code, const QString& message, const QString& debug);

private:
    SourceFactory factory_;
};
