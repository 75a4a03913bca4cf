#pragma once

#include "stream/picture_scaler.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class GstRelay;
typedef struct _GstElement GstElement;

// The end of one received video branch: decoded pictures leave the appsink here, and the
// decoder's figures are kept for the statistics. Shared by the branch (streaming threads)
// and the renderer (Qt thread).
class VideoTap {
public:
    struct Figures {
        qint64 framesDecoded = 0;
        double totalDecodeTime = 0;        // seconds
        qint64 freezeCount = 0;
        double totalFreezesDuration = 0;   // seconds
        // Pictures handed to the Qt thread but replaced by a newer one before it took them.
        qint64 picturesReplaced = 0;
    };

    // Links the decoder's pads and the appsink's callbacks to a new tap.
    static std::shared_ptr<VideoTap> install(GstElement* decoder, GstElement* appsink);

    // Pictures go to `relay`'s target (a VideoRenderer) from now on; none stops them. At most
    // one picture waits for the target: a newer one replaces it, so a busy Qt thread gets the
    // latest picture when it comes back rather than a backlog.
    void attach(std::shared_ptr<GstRelay> relay);
    // A decoded picture, the same scaled to fit the size asked for by scaleFor() (null when
    // none was made), and when the appsink handed it over (GLib's monotonic clock, in ns).
    struct Picture {
        QImage image;
        QImage fitted;
        qint64 arrivedNs = 0;
    };

    // From any thread: each picture is also scaled down, on the streaming thread, to fit
    // `devicePixels` (the box it is shown in) whole, so that the Qt thread only copies it to the
    // screen. An empty size stops that; a picture already of that size, or smaller, is left as
    // it is.
    void scaleFor(QSize devicePixels);
    // The size last given to scaleFor() (empty for none).
    QSize scaledFor() const;
    // The size `picture` takes fitted whole into `box`, rounded to whole pixels.
    static QSize fittedSize(QSize picture, QSize box);

    // On the target's thread: the waiting picture, if any.
    std::optional<Picture> takePicture();
    bool pictureWaiting();
    Figures figures();

private:
    void decodeStarted(quint64 pts);
    void decoded(quint64 pts);
    void picture(QImage image, qint64 arrivedNs);
    QImage fitted(const QImage& image);

    std::mutex mutex_;
    std::shared_ptr<GstRelay> relay_;
    std::optional<Picture> waiting_;   // its delivery is posted whenever a relay is attached
    Figures figures_;
    std::optional<qint64> decodeStartNs_;
    std::optional<qint64> lastPictureNs_;
    double meanGap_ = 0;   // seconds, a running mean of the gaps between pictures
    std::atomic<quint64> scaleFor_ = 0;   // width << 32 | height; 0 for none
    PictureScaler scaler_;                // the streaming thread's only
};
