// What the viewer shows of the phone: the picture fitted by the user's choice (whole, or
// filling the space), the loader while there is none and fading over the first picture, the
// problem card over a scrim, and a drawn home screen in the demo.
#include "viewer/viewer_screen.h"

#include "models/device_filter.h"
#include "models/region_latency.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/open_times.h"
#include "state/phones_area.h"
#include "state/preferences_area.h"
#include "stream/video_renderer.h"
#include "util/detach.h"
#include "viewer/picture_box.h"
#include "viewer/preview_loading.h"
#include "viewer/touch_layer.h"
#include "viewer/stream_problem_card.h"
#include "widgets/mock_android_home.h"

#include <QDebug>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// Darkens the area under the problem card.
class Scrim final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, qRound(255 * ViewerScreen::scrimOpacity)));
    }
};

// Parts the surface drops may be running their own callback (the loader's fade ends in
// one): they go at once from view and are deleted later.
template <typename Part>
void dropLater(QPointer<Part>& part) {
    if (!part) return;
    part->hide();
    part->deleteLater();
    part = nullptr;
}

// The state above `context`, if any: a viewer not yet placed under one reads nothing.
const AppState* stateAbove(const QObject* context) {
    for (const QObject* at = context; at; at = at->parent()) {
        if (const auto* scope = at->findChild<AppScope*>(QString(), Qt::FindDirectChildrenOnly)) return &scope->state();
    }
    return nullptr;
}

std::optional<QByteArray> savedPicture(const RozorOdive* phone) {
    if (!phone) return std::nullopt;
    if (phone->lastScreen) return phone->lastScreen;
    return phone->thumbnail;
}

}  // namespace

PreviewLoading* ViewerScreen::loader() const { return loader_; }
StreamProblemCard* ViewerScreen::problemCard() const { return problemCard_; }
PictureBox* ViewerScreen::pictureBox() const { return box_; }

QRectF ViewerScreen::fitPicture(const QSizeF& space, double aspect, StreamFit fit) {
    if (!(aspect > 0) || !std::isfinite(aspect) || space.isEmpty()) return QRectF(QPointF(), space);
    QSizeF box;
    if (fit == StreamFit::cover) {
        box = aspect <= space.width() / space.height() ? QSizeF(space.width(), space.width() / aspect)
                                                       : QSizeF(aspect * space.height(), space.height());
    } else {
        box = QSizeF(aspect, 1).scaled(space, Qt::KeepAspectRatio);
    }
    return QRectF(QPointF((space.width() - box.width()) / 2, (space.height() - box.height()) / 2), box);
}

StreamFit ViewerScreen::fit() const { return app_ ? app_->preferences().preferences().fit : StreamFit(StreamFit::contain); }

// A near-black ground in both chromes and both palettes: the controls over and around the
// picture keep their one dark look.
void ViewerScreen::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), QColor::fromRgba(preview_loading::BlocksPainter::ground));
}

void ViewerScreen::resizeEvent(QResizeEvent*) {
    layoutSurface();
    columns_->rebuildSide();
    rebuildChrome();
}

const RozorOdive* ViewerScreen::phoneAsKnown() const {
    const AppState* app = app_ ? app_.data() : stateAbove(this);
    return app ? app->phones().deviceOrNull(deviceId_) : nullptr;
}

std::optional<double> ViewerScreen::loadingAspect() const {
    const RozorOdive* shown = phoneAsKnown();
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

void ViewerScreen::updateLoader(const RozorOdive* shown, bool arrived) {
    // Once per attempt, and not before the state is known: the estimate needs the phone.
    if (!expectedOpen_ && app_) expectedOpen_ = estimateOpen(shown);
    PreviewLoading::Inputs inputs;
    if (app_) {
        inputs.picture = savedPicture(shown);
        if (shown && !shown->region.name.isEmpty()) inputs.place = shown->region.name;
        if (canPickQuality(shown)) inputs.saver = life_.guard([this] { startInSaver(); });
    }
    inputs.reconnecting = conn().reconnecting;
    if (!conn().message) inputs.message = conn().note;
    inputs.retry = life_.guard([this] {
        detach(retryStream(QStringLiteral("retry while waiting"), true), QStringLiteral("viewer[retry]"));
    });
    if (expectedOpen_) inputs.expected = *expectedOpen_;
    inputs.arrived = arrived;
    inputs.done = life_.guard([this] { loaderDone(); });
    if (!loader_ || builtLoaderKey_ != loaderKey_) {
        dropLater(loader_);
        builtLoaderKey_ = loaderKey_;
        loader_ = new PreviewLoading(std::move(inputs), area_);
        loader_->show();
    } else {
        loader_->setInputs(std::move(inputs));
    }
    // Over the arrived picture it only finishes its wave: the pointer goes to the picture.
    loader_->setAttribute(Qt::WA_TransparentForMouseEvents, arrived);
}

void ViewerScreen::rebuildSurface() {
    if (!started_) return;
    // Runs on every change of what the viewer reads: its phone's record (a saved picture, the
    // stream), the phone list, the preferences, the stream qualities and the regions' latency.
    if (app_ && !appWatch_) {
        appWatch_ = connect(app_, &AppState::changedIn, this, [this](const StateChange& change) {
            constexpr StateParts read = StatePart::phones | StatePart::preferences | StatePart::streamSettings | StatePart::catalogue;
            if (!mounted_ || !change.touches(read, deviceId_)) return;
            rebuildSurface();
            rebuildStats();
            // The preferences decide the handle, keep-awake and the tray's figures.
            rebuildChrome();
        });
    }
    const RozorOdive* shown = phone();
    // Screen readers name the viewer after its phone.
    if (shown && accessibleName() != shown->name) setAccessibleName(shown->name);
    QPointer<VideoRenderer> renderer = videoShown_ ? stream_->renderer() : nullptr;
    // A problem is shown over the loader even after a picture came: a held stream of PNG
    // frames keeps its last one, which must not hide why it stopped.
    const bool picture = !conn().message && (renderer || pngFrame_);
    const bool demoMode = demo();

    if (!area_) {
        // The picture area clips the surface: cover mode and zoom make the box larger than it.
        area_ = new QWidget(this);
        area_->setAccessibleName(QStringLiteral("Phone picture area"));
        area_->setGeometry(pictureAreaRect());
        area_->show();
        area_->lower();
    }
    if (!box_) {
        box_ = new PictureBox(area_);
        box_->setLayer(makeTouchLayer());
        box_->lower();
    }
    if (picture) {
        if (renderer) box_->showVideo(renderer);
        else box_->showPng(*pngFrame_, pngTurns_);
        box_->show();
    } else if (box_->isVisible() || box_->showsVideo() || !box_->pngImage().isNull()) {
        box_->hide();
        box_->clear();
    }

    if (!picture && demoMode) {
        if (!demoHome_) {
            demoHome_ = new MockAndroidHome(area_);
            demoHome_->setOpacity(box_ ? box_->opacity() : 1.0);
            demoHome_->show();
        }
    } else {
        delete demoHome_.data();
    }

    if (!picture && !demoMode) updateLoader(shown, false);
    else if (picture && loaderFading_) updateLoader(shown, true);
    else dropLater(loader_);
    if (loader_) loader_->raise();

    if (conn().message) {
        if (!scrim_) {
            scrim_ = new Scrim(area_);
            scrim_->show();
        }
        const bool offersSaver = canPickQuality(shown);
        if (!problemCard_ || problemCard_->message() != *conn().message || problemCard_->offersSaver() != offersSaver) {
            dropLater(problemCard_);
            StreamProblemCard::Action saver;
            if (offersSaver) saver = life_.guard([this] { startInSaver(); });
            problemCard_ = new StreamProblemCard(*conn().message, life_.guard([this] {
                detach(retryStream(QStringLiteral("retry tapped"), true), QStringLiteral("viewer[retry]"));
            }), saver, area_);
            problemCard_->show();
        }
        scrim_->raise();
        problemCard_->raise();
    } else {
        dropLater(problemCard_);
        delete scrim_.data();
    }
    layoutSurface();
}

// In the picture area's own coordinates.
QRect ViewerScreen::fitted(double aspect) const {
    return fitPicture(QSizeF(pictureAreaRect().size()), aspect, fit()).toRect();
}

void ViewerScreen::layoutSurface() {
    // The picture's box: the stream's shape, else the saved picture's; without either it fills
    // the viewer.
    const auto loading = loadingAspect();
    const auto shape = conn().aspect ? conn().aspect : loading;
    const QSize area = pictureAreaRect().size();
    if (area_) area_->setGeometry(pictureAreaRect());
    if (box_) {
        // Zoom scales the fitted box about the area's centre; the area clips it, and the input
        // layer inside keeps its fractions of the phone's screen.
        const QRectF fittedBox = shape && *shape > 0 ? fitPicture(QSizeF(area), *shape, fit()) : QRectF(QPointF(), QSizeF(area));
        const QPointF centre(area.width() / 2.0, area.height() / 2.0);
        const double zoom = windowControl_->zoom();
        box_->setGeometry(QRectF(centre + (fittedBox.topLeft() - centre) * zoom, fittedBox.size() * zoom).toRect());
    }
    // Before a picture the loader takes the saved picture's shape, or a phone's, centred whole.
    const QRect waiting = loading && *loading > 0 ? fitted(*loading)
                                                  : fitPicture(QSizeF(area), loadingAspectFallback, StreamFit::contain).toRect();
    if (loader_) loader_->setGeometry(box_ && !box_->isHidden() ? box_->geometry() : waiting);
    if (demoHome_) demoHome_->setGeometry(waiting);
    if (scrim_) scrim_->setGeometry(QRect(QPoint(), area));
    if (problemCard_) {
        const int margin = 16;
        const int cardWidth = std::max(0, std::min(StreamProblemCard::widest, area.width() - 2 * margin));
        const int cardHeight = problemCard_->heightForWidth(cardWidth);
        problemCard_->setGeometry((area.width() - cardWidth) / 2, (area.height() - cardHeight) / 2, cardWidth, cardHeight);
    }
}
