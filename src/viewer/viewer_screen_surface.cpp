// What the viewer shows of the phone: the picture letterboxed, the loader while there is none,
// the problem card over a scrim, and a drawn home screen in the demo.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/region_latency.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "stream/video_renderer.h"
#include "stream/webrtc_session.h"
#include "util/detach.h"
#include "viewer/preview_loading.h"
#include "viewer/stream_problem_card.h"
#include "widgets/mock_android_home.h"

#include <QDebug>
#include <QPainter>

namespace {

// The phone's picture, fitted whole into the space with bars left bare: the video's latest
// frame, or the last PNG frame of the frames channel.
class PictureView final : public QWidget {
public:
    explicit PictureView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Phone picture"));
    }

    void showVideo(QPointer<VideoRenderer> renderer) {
        png_ = QImage();
        pngBytes_.clear();
        if (renderer == renderer_) return;
        if (renderer_) renderer_->disconnect(this);
        renderer_ = renderer;
        if (renderer_) connect(renderer_, &VideoRenderer::frameReady, this, qOverload<>(&QWidget::update));
        update();
    }
    void showPng(const QByteArray& bytes) {
        if (renderer_) renderer_->disconnect(this);
        renderer_ = nullptr;
        if (bytes == pngBytes_) return;
        pngBytes_ = bytes;
        // A frame that cannot be read leaves the area bare until the next.
        png_ = QImage::fromData(bytes, "PNG");
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage& frame = renderer_ ? renderer_->frame() : png_;
        if (frame.isNull()) return;
        QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF box(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.drawImage(box, frame);
    }

private:
    QPointer<VideoRenderer> renderer_;
    QByteArray pngBytes_;
    QImage png_;
};

// Darkens the area under the problem card.
class Scrim final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, qRound(255 * ViewerScreen::scrimOpacity)));
    }
};

std::optional<QByteArray> savedPicture(const RozorOdive* phone) {
    if (!phone) return std::nullopt;
    if (phone->lastScreen) return phone->lastScreen;
    return phone->thumbnail;
}

}  // namespace

PreviewLoading* ViewerScreen::loader() const { return loader_; }
StreamProblemCard* ViewerScreen::problemCard() const { return problemCard_; }

// Bars beside the picture take the page's ground inside the main window, and the dark ground
// of a phone window, which is dark in both palettes.
void ViewerScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), chrome_ == ViewerChrome::window ? QColor::fromRgba(preview_loading::BlocksPainter::ground)
                                                                   : AppColors::pageOf(this));
}

void ViewerScreen::resizeEvent(QResizeEvent*) { layoutSurface(); }

std::optional<double> ViewerScreen::loadingAspect() const {
    const AppState& app = app_ ? *app_ : AppScope::read(this);
    const RozorOdive* shown = app.phones().deviceOrNull(deviceId_);
    if (!shown) return std::nullopt;
    if (shown->lastScreen && shown->lastScreenAspect) return shown->lastScreenAspect;
    return shown->thumbnailAspect;
}

std::optional<std::chrono::milliseconds> ViewerScreen::estimateOpen(const RozorOdive* shown) {
    if (!shown || !app_) return std::nullopt;
    if (!DeviceFilter(DeviceFilter::running).matches(shown->status)) return std::nullopt;
    const QString code = shown->region.code;
    std::optional<qint64> roundTrip;
    const auto latency = app_->catalogue().regionLatency().constFind(code);
    if (latency != app_->catalogue().regionLatency().constEnd() && latency->roundTripMs) roundTrip = *latency->roundTripMs;
    const auto estimate = OpenTimes::shared().estimate(code, roundTrip, openIsReconnect_);
    qDebug().noquote() << QStringLiteral("viewer[open]: expecting ") +
                              (estimate ? QString::number(estimate->count()) : QStringLiteral("-")) + QStringLiteral(" ms in ") +
                              code + (openIsReconnect_ ? QStringLiteral(" (reconnect)") : QString());
    return estimate;
}

void ViewerScreen::updateLoader(const RozorOdive* shown) {
    if (!expectedOpen_) expectedOpen_ = estimateOpen(shown);
    const QPointer self(this);
    PreviewLoading::Inputs inputs;
    if (app_) {
        inputs.picture = savedPicture(shown);
        if (shown && !shown->region.name.isEmpty()) inputs.place = shown->region.name;
        if (canPickQuality(shown)) inputs.saver = [self] {
            if (self) detach(self->startInSaver(), QStringLiteral("viewer[quality]"));
        };
    }
    inputs.reconnecting = reconnecting_;
    if (!message_) inputs.message = note_;
    inputs.retry = [self] {
        if (self) detach(self->retryStream(QStringLiteral("retry while waiting"), true), QStringLiteral("viewer[retry]"));
    };
    inputs.expected = *expectedOpen_;
    if (loader_ && builtLoaderKey_ == loaderKey_) {
        loader_->setInputs(std::move(inputs));
        return;
    }
    delete loader_.data();
    builtLoaderKey_ = loaderKey_;
    loader_ = new PreviewLoading(std::move(inputs), this);
    loader_->show();
}

void ViewerScreen::rebuildSurface() {
    if (!started_) return;
    const RozorOdive* shown = phone();
    // Screen readers name the viewer after its phone.
    if (shown && accessibleName() != shown->name) setAccessibleName(shown->name);
    QPointer<VideoRenderer> renderer = videoShown_ && rtc_ ? rtc_->renderer() : nullptr;
    const bool picture = renderer || pngFrame_;
    const bool demoMode = demo();

    if (picture) {
        auto* view = static_cast<PictureView*>(picture_.data());
        if (!view) {
            view = new PictureView(this);
            picture_ = view;
            view->show();
        }
        if (renderer) view->showVideo(renderer);
        else view->showPng(*pngFrame_);
    } else {
        delete picture_.data();
    }

    if (!picture && demoMode) {
        if (!demoHome_) {
            demoHome_ = new MockAndroidHome(this);
            demoHome_->show();
        }
    } else {
        delete demoHome_.data();
    }

    if (!picture && !demoMode) updateLoader(shown);
    else delete loader_.data();

    if (message_) {
        if (!scrim_) {
            scrim_ = new Scrim(this);
            scrim_->show();
        }
        const bool offersSaver = canPickQuality(shown);
        if (!problemCard_ || problemCard_->message() != *message_ || problemCard_->offersSaver() != offersSaver) {
            delete problemCard_.data();
            const QPointer self(this);
            StreamProblemCard::Action saver;
            if (offersSaver) saver = [self] {
                if (self) detach(self->startInSaver(), QStringLiteral("viewer[quality]"));
            };
            problemCard_ = new StreamProblemCard(*message_, [self] {
                if (self) detach(self->retryStream(QStringLiteral("retry tapped"), true), QStringLiteral("viewer[retry]"));
            }, saver, this);
            problemCard_->show();
        }
        scrim_->raise();
        problemCard_->raise();
    } else {
        delete problemCard_.data();
        delete scrim_.data();
    }
    layoutSurface();
}

QRect ViewerScreen::fitted(double aspect) const {
    const QSizeF box = QSizeF(aspect, 1).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toRect();
}

void ViewerScreen::layoutSurface() {
    if (picture_) picture_->setGeometry(rect());
    const auto aspect = loadingAspect();
    const QRect loading = fitted(aspect && *aspect > 0 ? *aspect : loadingAspectFallback);
    if (loader_) loader_->setGeometry(loading);
    if (demoHome_) demoHome_->setGeometry(loading);
    if (scrim_) scrim_->setGeometry(rect());
    if (problemCard_) {
        const int margin = 16;
        const int cardWidth = std::max(0, std::min(StreamProblemCard::widest, width() - 2 * margin));
        const int cardHeight = problemCard_->heightForWidth(cardWidth);
        problemCard_->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
    }
}
