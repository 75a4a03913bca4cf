#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>

class GstRelay;
class VideoTap;

// Shows the phone's video track: decoded pictures as QImage on the Qt thread, with the first
// picture and every size change reported.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject* parent = nullptr);
    ~VideoRenderer() override;

    void setSource(std::shared_ptr<VideoTap> source);
    void detach();

    const QImage& frame() const { return frame_; }
    // The picture shown, as the streaming thread scaled it down to fit the size asked for by
    // scaleFor(); null when none was made (no size asked for, not smaller, or given to deliver()
    // without one).
    const QImage& fittedFrame() const { return fitted_; }
    // The size, in device pixels, that pictures are shown at from now on (empty for none); kept
    // across a change of source.
    void scaleFor(QSize devicePixels);
    QSize scaledFor() const { return scaleFor_; }
    QSize size() const { return frame_.size(); }
    int rotation() const { return 0; }   // pictures arrive upright
    qint64 framesShown() const { return framesShown_; }
    // When the picture shown left the decoder (GLib's monotonic clock, in ns); 0 for a picture
    // given to deliver().
    qint64 frameArrivedNs() const { return frameArrivedNs_; }
    // Whether a decoded picture waits for this thread to show it (never once detached).
    bool pictureWaiting() const;

    // From the source, on the Qt thread: shows the picture waiting in it, if any.
    void deliverWaiting();
    // Shows `image` now, with `fitted` as its scaled copy (the source's path goes through
    // deliverWaiting).
    void deliver(const QImage& image, const QImage& fitted = {});

signals:
    void firstFrame();
    void resized(int width, int height, int rotation);
    void frameReady(const QImage& image);

private:
    void show(const QImage& image, const QImage& fitted, qint64 arrivedNs);

    std::shared_ptr<GstRelay> relay_;
    std::shared_ptr<VideoTap> source_;
    QImage frame_;
    QImage fitted_;
    QSize scaleFor_;
    qint64 frameArrivedNs_ = 0;
    qint64 framesShown_ = 0;
};
