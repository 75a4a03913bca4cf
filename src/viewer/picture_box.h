#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

class VideoRenderer;

// The phone's screen at its fitted place: the one widget of the viewer that lies exactly over
// the phone's picture (in cover mode larger than the viewer, which clips it). It draws the live
// video or the last PNG frame, and hosts one input layer over the picture at the box's full
// size, so that a position in the layer is a fraction of the phone's screen even where cover
// mode cuts the picture off.
//
// The viewer makes the box once and keeps it for its whole life; it is hidden while no picture
// shows (loading, a problem), so that nothing reaches the phone then. The input layer, given
// once, keeps its state across every rebuild of the viewer.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    // The live video: every new picture of `renderer` repaints the box.
    void showVideo(QPointer<VideoRenderer> renderer);
    // A PNG frame of the frames channel, turned clockwise by `quarterTurns`. The previous frame
    // stays until the next is read; one that cannot be read leaves the box empty.
    void showPng(const QByteArray& bytes, int quarterTurns);
    void clear();

    // The renderer shown, when the picture is the video.
    QPointer<VideoRenderer> renderer() const { return renderer_; }
    bool showsVideo() const { return !renderer_.isNull(); }
    // The PNG frame as decoded (null when none or unreadable).
    const QImage& pngImage() const { return png_; }
    int pngTurns() const { return turns_; }

    // The input layer: owned by the box from now on, kept over the picture at the box's full
    // size and above the picture's own view. A new layer replaces (deletes) the one before.
    void setLayer(QWidget* layer);
    QWidget* layer() const { return layer_; }

    // The picture's fade while the tray is over it: painted by the box itself, never an effect
    // over the video.
    void setOpacity(qreal opacity);
    qreal opacity() const { return opacity_; }

    // `image` drawn into `target` the way the box draws a picture: smoothly scaled, no copy made.
    static void drawPicture(QPainter& painter, const QRectF& target, const QImage& image, int quarterTurns = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize deviceSize() const;
    // Tells the renderer shown the size its pictures are shown at (none to one no longer shown).
    void askScale();
    void stopScale();

    QPointer<VideoRenderer> renderer_;
    QMetaObject::Connection frames_;
    QByteArray pngBytes_;
    QImage png_;
    int turns_ = 0;
    qreal opacity_ = 1;
    QPointer<QWidget> layer_;
    QSize asked_;   // the size last given to the renderer's scaleFor()
};
