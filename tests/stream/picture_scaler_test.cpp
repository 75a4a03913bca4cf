#include "stream/picture_scaler.h"
#include "stream/video_renderer.h"
#include "stream/video_tap.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A picture with detail in every row and column, so that a band drawn from the wrong rows shows.
QImage pattern(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) row[x] = qRgb((x * 7 + seed) & 255, (y * 3 + seed) & 255, (x ^ y) & 255);
    }
    return image;
}

// What the view's smooth paint makes of the whole picture in one go.
QImage paintedWhole(const QImage& picture, QSize size) {
    QImage target(size, QImage::Format_RGB32);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(), size), picture);
    return target;
}

TEST(PictureScaler, GivesThePaintsOwnPixels) {
    const QImage picture = pattern({720, 1280}, 0);
    PictureScaler scaler;
    for (const QSize size : {QSize(506, 900), QSize(361, 641), QSize(720, 1280), QSize(90, 2), QSize(40, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage scaled = scaler.scale(picture, size);
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        EXPECT_EQ(scaled, paintedWhole(picture, size));
    }
    EXPECT_TRUE(scaler.scale(QImage(), {10, 10}).isNull());
    EXPECT_TRUE(scaler.scale(picture, {}).isNull());
    EXPECT_TRUE(scaler.scale(picture, {0, 10}).isNull());
}

// Its canvases are drawn into again only once nobody else holds them.
TEST(PictureScaler, APictureHeldOnToKeepsItsPixels) {
    PictureScaler scaler;
    const QSize size(360, 640);
    QList<QImage> held;
    QList<QImage> expected;
    for (int seed = 0; seed < 6; ++seed) {
        const QImage picture = pattern({720, 1280}, seed * 40);
        held.append(scaler.scale(picture, size));
        expected.append(paintedWhole(picture, size));
    }
    for (qsizetype i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], expected[i]) << "picture " << i;
    // Let go of, a canvas serves again: the next picture is still right.
    held.clear();
    const QImage picture = pattern({720, 1280}, 99);
    EXPECT_EQ(scaler.scale(picture, size), paintedWhole(picture, size));
}

TEST(VideoTapFittedSize, FitsThePictureWholeInTheBox) {
    struct Case {
        QSize picture;
        QSize box;
        QSize fitted;
    };
    const Case cases[] = {
        {{720, 1280}, {506, 900}, {506, 900}},
        {{720, 1280}, {600, 900}, {506, 900}},    // a wider box: bars left and right
        {{720, 1280}, {506, 1000}, {506, 900}},   // a taller one: bars above and below
        {{1280, 720}, {900, 900}, {900, 506}},
        {{720, 1280}, {1440, 2560}, {1440, 2560}},
        {{720, 1280}, {}, {}},
        {{}, {506, 900}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in " << c.box.width() << "x" << c.box.height());
        EXPECT_EQ(VideoTap::fittedSize(c.picture, c.box), c.fitted);
    }
}

// A tap the renderer lets go of (a retired connection decodes on for a while) scales nothing
// more, whichever way the renderer lets go; a tap it takes on is asked for the box's size.
TEST(VideoRendererScaling, ATapLetGoOfStopsScaling) {
    enum class LetGo { detach, anotherSource, rendererGoes };
    for (const LetGo way : {LetGo::detach, LetGo::anotherSource, LetGo::rendererGoes}) {
        SCOPED_TRACE(int(way));
        auto renderer = std::make_unique<VideoRenderer>();
        const auto first = std::make_shared<VideoTap>();
        renderer->setSource(first);
        renderer->scaleFor({360, 640});
        ASSERT_EQ(first->scaledFor(), QSize(360, 640));
        const auto second = std::make_shared<VideoTap>();
        switch (way) {
        case LetGo::detach: renderer->detach(); break;
        case LetGo::anotherSource:
            renderer->setSource(second);
            EXPECT_EQ(second->scaledFor(), QSize(360, 640));
            break;
        case LetGo::rendererGoes: renderer.reset(); break;
        }
        EXPECT_EQ(first->scaledFor(), QSize());
        // The box's later word reaches only a tap still attached.
        if (renderer) renderer->scaleFor({180, 320});
        EXPECT_EQ(first->scaledFor(), QSize());
    }
}

}  // namespace
