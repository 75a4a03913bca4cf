#include "viewer/picture_box.h"
#include "viewer/viewer_screen.h"

#include "stream/video_renderer.h"
#include "stream/video_tap.h"

#include "support/pixels.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ViewerRendererAspect, SwapsTheSidesForAQuarterTurn) {
    struct Case {
        int width;
        int height;
        int rotation;
        std::optional<double> aspect;
    };
    const Case cases[] = {
        {1080, 2400, 0, 0.45},
        {1080, 2400, 90, 2400.0 / 1080},
        {1080, 2400, 180, 0.45},
        {1080, 2400, 270, 2400.0 / 1080},
        {1080, 2400, -90, 2400.0 / 1080},
        {0, 2400, 0, std::nullopt},
        {1080, 0, 90, std::nullopt},
        {-4, 8, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.rotation);
        const auto aspect = ViewerScreen::rendererAspect(c.width, c.height, c.rotation);
        ASSERT_EQ(aspect.has_value(), c.aspect.has_value());
        if (c.aspect) EXPECT_DOUBLE_EQ(*aspect, *c.aspect);
    }
}

TEST(ViewerAspectChange, IgnoresLessThanATolerance) {
    EXPECT_TRUE(ViewerScreen::aspectChanged(std::nullopt, 0.45));
    EXPECT_FALSE(ViewerScreen::aspectChanged(0.45, 0.45));
    EXPECT_FALSE(ViewerScreen::aspectChanged(0.45, 0.4505));
    EXPECT_FALSE(ViewerScreen::aspectChanged(0.45, 0.4495));
    EXPECT_TRUE(ViewerScreen::aspectChanged(0.45, 0.452));
    EXPECT_TRUE(ViewerScreen::aspectChanged(0.45, 0.5625));
}

QByteArrayView pixelsOf(const QImage& image) {
    return QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

TEST(ViewerBlank, SeesAUniformPictureFromASample) {
    QImage black(720, 1280, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_TRUE(ViewerScreen::blank(pixelsOf(black)));
    QImage grey = black;
    grey.fill(QColor(40, 40, 40));
    EXPECT_TRUE(ViewerScreen::blank(pixelsOf(grey)));
    EXPECT_TRUE(ViewerScreen::blank(QByteArrayView()));
    EXPECT_TRUE(ViewerScreen::blank(QByteArrayView("abc", 3)));   // not one whole pixel

    // One sampled pixel that differs is enough; the step is pixels / 400.
    const qsizetype step = qsizetype(720) * 1280 / ViewerScreen::blankSamples;
    QImage dot = black;
    reinterpret_cast<quint32*>(dot.bits())[step * 7] = 0xFFFFFFFF;
    EXPECT_FALSE(ViewerScreen::blank(pixelsOf(dot)));
    // A pixel between the samples goes unseen: about 400 of them are read, not all.
    QImage between = black;
    reinterpret_cast<quint32*>(between.bits())[step * 7 + 1] = 0xFFFFFFFF;
    EXPECT_TRUE(ViewerScreen::blank(pixelsOf(between)));

    // A real screen: a bar across the middle.
    QImage screen = black;
    QPainter(&screen).fillRect(0, 600, 720, 80, Qt::white);
    EXPECT_FALSE(ViewerScreen::blank(pixelsOf(screen)));

    // Fewer than 400 pixels: every one is compared.
    QImage tiny(3, 3, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    tiny.setPixel(2, 2, qRgb(1, 0, 0));
    EXPECT_FALSE(ViewerScreen::blank(pixelsOf(tiny)));
}

TEST(ViewerFitPicture, ContainsOrCovers) {
    struct Case {
        const char* name;
        QSizeF space;
        double aspect;
        StreamFit fit;
        QRectF box;
    };
    const Case cases[] = {
        // A tall phone in a wide window: bars left and right, or the full width with equal crops.
        {"contain, taller picture", {1000, 800}, 0.5, StreamFit::contain, {300, 0, 400, 800}},
        {"cover, taller picture", {1000, 800}, 0.5, StreamFit::cover, {0, -600, 1000, 2000}},
        {"contain, wider picture", {400, 800}, 2.0, StreamFit::contain, {0, 300, 400, 200}},
        {"cover, wider picture", {400, 800}, 2.0, StreamFit::cover, {-600, 0, 1600, 800}},
        {"same shape", {450, 1000}, 0.45, StreamFit::cover, {0, 0, 450, 1000}},
        {"no aspect fills the space", {450, 1000}, 0, StreamFit::contain, {0, 0, 450, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF box = ViewerScreen::fitPicture(c.space, c.aspect, c.fit);
        EXPECT_DOUBLE_EQ(box.x(), c.box.x());
        EXPECT_DOUBLE_EQ(box.y(), c.box.y());
        EXPECT_DOUBLE_EQ(box.width(), c.box.width());
        EXPECT_DOUBLE_EQ(box.height(), c.box.height());
    }
}

TEST(PictureBoxDrawing, TurnsAPngFrameClockwise) {
    // A portrait picture, red at its top: turned once it lies on its side, red at the right.
    QImage picture(40, 80, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 40, 10, Qt::red);
    QImage canvas(80, 40, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        PictureBox::drawPicture(p, QRectF(0, 0, 80, 40), picture, 1);
    }
    EXPECT_LT(colorDistance(canvas.pixelColor(76, 20), Qt::red), 60);
    EXPECT_LT(colorDistance(canvas.pixelColor(4, 20), Qt::blue), 60);
}

TEST(PictureBoxDrawing, KeepsAPictureOfAnotherShapeWholeAndCentred) {
    QImage picture(40, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage canvas(80, 80, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        PictureBox::drawPicture(p, QRectF(0, 0, 80, 80), picture);
    }
    EXPECT_LT(colorDistance(canvas.pixelColor(40, 40), Qt::red), 60);
    EXPECT_LT(colorDistance(canvas.pixelColor(5, 40), Qt::black), 60);
    EXPECT_LT(colorDistance(canvas.pixelColor(75, 40), Qt::black), 60);
}

QImage filled(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The video's picture scaled ahead to the box is copied as it is; one scaled for another size
// (the box changed meanwhile) is passed over for the whole picture, scaled by the paint. Sizes
// and points are in device pixels, whatever the screen's ratio.
TEST(PictureBoxDrawing, CopiesThePictureScaledAheadWhenItFitsTheBox) {
    QWidget window;
    window.resize(200, 200);
    auto* box = new PictureBox(&window);
    box->setGeometry(0, 0, 90, 160);
    VideoRenderer renderer;
    renderer.setSource(std::make_shared<VideoTap>());
    box->showVideo(&renderer);
    window.show();
    const qreal ratio = box->devicePixelRatioF();
    const auto device = [ratio](int width, int height) { return QSize(qRound(width * ratio), qRound(height * ratio)); };
    const auto at = [&](const QImage& shown, int x, int y) { return shown.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
    // The box asks for its size in device pixels, and again when it changes.
    EXPECT_EQ(renderer.scaledFor(), device(90, 160));

    const QImage whole = filled({720, 1280}, Qt::red);
    renderer.deliver(whole, filled(device(90, 160), Qt::green));
    QImage shown = box->grab().toImage();
    EXPECT_EQ(at(shown, 45, 80), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(Qt::green));

    renderer.deliver(whole, filled(device(80, 160), Qt::green));
    EXPECT_LT(colorDistance(at(box->grab().toImage(), 45, 80), Qt::red), 60);

    // A wider box: the fitted picture in its middle, bars beside it.
    box->resize(120, 160);
    EXPECT_EQ(renderer.scaledFor(), device(120, 160));
    renderer.deliver(whole, filled(device(90, 160), Qt::green));
    shown = box->grab().toImage();
    EXPECT_EQ(at(shown, 60, 80), QColor(Qt::green));
    EXPECT_EQ(at(shown, 14, 80), QColor(Qt::black));
    EXPECT_EQ(at(shown, 15, 80), QColor(Qt::green));
    EXPECT_EQ(at(shown, 105, 80), QColor(Qt::black));

    // A box that no longer shows the video asks for no more scaling.
    box->clear();
    EXPECT_EQ(renderer.scaledFor(), QSize());
}

// Moved to a screen of another ratio, the box keeps its size but not its device pixels: it
// asks again when it paints. The offscreen platform offers two such screens only when set up
// so at its start, so the test runs itself in a child that is.
TEST(PictureBoxDrawing, AsksAgainWhenTheScreensRatioChanges) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath("screens.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [
            {"name": "one", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "two", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
        config.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PictureBoxDrawing.AsksAgainWhenTheScreensRatioChanges"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    ASSERT_NE(screens[0]->devicePixelRatio(), screens[1]->devicePixelRatio());
    QWidget window;
    window.setScreen(screens[0]);
    window.setGeometry(QRect(screens[0]->geometry().topLeft() + QPoint(10, 10), QSize(200, 200)));
    auto* box = new PictureBox(&window);
    box->setGeometry(0, 0, 90, 160);
    VideoRenderer renderer;
    renderer.setSource(std::make_shared<VideoTap>());
    box->showVideo(&renderer);
    window.show();
    const auto device = [&] {
        const qreal ratio = box->devicePixelRatioF();
        return QSize(qRound(90 * ratio), qRound(160 * ratio));
    };
    ASSERT_EQ(renderer.scaledFor(), device());
    const QSize before = renderer.scaledFor();

    window.setScreen(screens[1]);
    window.move(screens[1]->geometry().topLeft() + QPoint(10, 10));
    ASSERT_EQ(box->size(), QSize(90, 160));
    ASSERT_NE(device(), before);
    box->grab();   // paints it
    EXPECT_EQ(renderer.scaledFor(), device());
}

}  // namespace
