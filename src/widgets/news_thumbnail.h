#pragma once

#include "models/news_post.h"
#include "util/lifetime.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;
class Tween;
struct IconSpec;

// The 16:9 picture of a news post: the post's thumbnail for the current theme, over a drawn
// board (rings placed by the slug, a card with the kind's icon, coloured by kind and state)
// that shows while the picture loads, when it fails and when the post has none. Decorative:
// screen readers skip it.
class NewsThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal designWidth = 1600;
    static constexpr qreal cornerFactor = 0.09;
    static constexpr int fadeMs = 200;

    struct Rings {
        int centreX;
        int centreY;
        int tilt;   // degrees, clockwise

        friend bool operator==(const Rings&, const Rings&) = default;
    };

    NewsThumbnail(const NewsPost& post, int width, QWidget* parent = nullptr);

    void setThumbnailWidth(int width);
    int thumbnailWidth() const { return width_; }

    static int heightFor(int width) { return width * 9 / 16; }
    static qreal radiusFor(int width) { return cornerFactor * width; }
    // Stroke widths and the dot's radius in design units: never thinner on screen than the
    // minimums, however small the thumbnail.
    static qreal ringStroke(qreal width);
    static qreal arcStroke(qreal width);
    static qreal cardStroke(qreal width);
    static qreal dotRadius(qreal width);

    static QColor colorFor(const NewsPost& post);
    static const IconSpec& iconFor(const QString& kind);
    static Rings ringsFor(const QString& slug);

    // The picture's address for the current palette; "" when the post has none.
    QString imageUrl() const { return url_; }
    bool hasImage() const { return !image_.isNull(); }
    qreal imageOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void follow();
    void load();
    void paintBoard(QPainter& painter) const;
    QImage cover(const QByteArray& bytes) const;

    NewsPost post_;
    int width_;
    QString url_;
    QImage image_;
    bool boardUnder_ = true;   // false when the picture was there at once
    quint64 loads_ = 0;        // a late answer for an earlier address is dropped
    Tween* fade_;
    Lifetime life_;   // last: it ends before what a late picture touches
};
