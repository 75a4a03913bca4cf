#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

// Scales decoded pictures down to the size they are shown at, on the thread that decoded them,
// so that the Qt thread only copies the result to the screen. Bilinear, as the view draws the
// video (the very pixels QPainter's smooth transform gives), in horizontal bands worked on at
// once. Used from one thread at a time.
class PictureScaler {
public:
    PictureScaler();
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // `picture` stretched to `size` (RGB32); null for a null picture or an empty size.
    QImage scale(const QImage& picture, QSize size);

private:
    QImage canvas(QSize size);

    QThreadPool helpers_;
    int bands_ = 1;
    // Bands the helpers have still to draw. Owned here rather than by one scale() call, so that
    // a helper still inside its notify finds them alive once the call has returned.
    std::mutex bandsMutex_;
    std::condition_variable bandsDrawn_;
    int bandsLeft_ = 0;
    // Canvases handed out before: one that only this scaler still holds is drawn into again
    // rather than a fresh one allocated for every picture.
    QList<QImage> canvases_;
};
