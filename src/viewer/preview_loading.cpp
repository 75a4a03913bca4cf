/*
 * Paints an animated loader while the phone connects and reports once, through inputs_.done, when
 * it has finished. PreviewLoading keeps a Timeline driven by a ticker from the shared Clock; an
 * arrival plays the timeline's finish or, where no animation runs, waits for one frame, and either
 * way ends in finishNow(). Two single-shot timers set noticed_ and slow_, and refreshCard() turns
 * these and the inputs into the text and buttons of LoaderCard. The card fades in by its own timer
 * while a CardGhost, a picture of its former look, fades out. With reduced motion both animations
 * are skipped.
 */
#include "viewer/preview_loading.h"

#include "theme/app_text.h"
#include "theme/reduced_motion.h"
#include "util/clock.h"
#include "widgets/live_region.h"
#include "viewer/overlay_actions.h"
#include "widgets/after_frame.h"
#include "widgets/artwork_pictures.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace preview_loading;

namespace {

// The card as it looked, fading out over its successor.
class CardGhost final : public QWidget {
public:
    CardGhost(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        // Clicks pass through the fading picture, so the new card's buttons work during the fade.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

}  // namespace

// ---- The loader

PreviewLoading::PreviewLoading(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    // Qt clears nothing beneath this widget, so painter_.paint() has to cover its whole size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    LiveRegion::mark(this, openingText);
    Clock& clock = Clock::current();
    noticeTimer_ = clock.createTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &ClockTimer::timeout, this, [this] {
        noticed_ = true;
        refreshCard();
    });
    noticeTimer_->start(noticeAfter);
    slowTimer_ = clock.createTimer(this);
    slowTimer_->setSingleShot(true);
    connect(slowTimer_, &ClockTimer::timeout, this, [this] {
        slow_ = true;
        refreshCard();
    });
    slowTimer_->start(slowAfter);

    card_ = new LoaderCard(this);
    card_->installEventFilter(this);
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &PreviewLoading::followMotion);
    // The signal comes from a shared instance and may carry another picture or one since replaced;
    // only the bytes now wanted are shown.
    connect(&ArtworkPictures::instance(), &ArtworkPictures::decoded, this, [this](const QByteArray& bytes, const QImage& image) {
        if (pictureBytes_ && *pictureBytes_ == bytes) showPicture(image);
    });
    // Must come before followMotion(): finishingSoon_, set here, keeps that from starting a ticker
    // for a loader that is already done.
    if (inputs_.arrived) scheduleFinish();
    followMotion();
    refreshCard();
}

PreviewLoading::~PreviewLoading() = default;

void PreviewLoading::setInputs(Inputs inputs) {
    // Compared before the inputs are replaced, so only the change from not arrived to arrived
    // starts the finish, not each later update.
    const bool arriving = inputs.arrived && !inputs_.arrived;
    inputs_ = std::move(inputs);
    resolvePicture();
    if (arriving) arrive();
    refreshCard();
}

bool PreviewLoading::ticking() const { return ticker_ && ticker_->isActive(); }

// Made on first use and then kept: the expected duration sets the pace only at that moment, and
// later inputs do not alter it.
Timeline& PreviewLoading::ensureTimeline() {
    if (!timeline_) {
        timeline_ = std::make_unique<Timeline>(Pace::forExpected(inputs_.expected));
        connect(timeline_.get(), &Timeline::changed, this, qOverload<>(&QWidget::update));
    }
    return *timeline_;
}

// The platform's motion setting, on the first build and whenever it changes.
void PreviewLoading::followMotion() {
    reducedMotion_ = ReducedMotion::enabled();
    if (reducedMotion_) {
        stopTicker();
        if (inputs_.arrived) scheduleFinish();
    } else if (!ticking() && !finished_ && !finishingSoon_) {
        // Resumes from the timeline's own time, so the animation does not jump over the pause.
        // Stopped at 1200 ms and resumed five seconds later, it goes on from 1200.
        tickOrigin_ = ensureTimeline().time();
        startTicker();
    }
    resolvePicture();
    update();
}

void PreviewLoading::startTicker() {
    if (!ticker_) {
        ticker_ = Clock::current().createTimer(this);
        connect(ticker_, &ClockTimer::timeout, this, &PreviewLoading::tick);
    }
    tickerStartMs_ = Clock::current().nowMs();
    ticker_->start(frameInterval);
}

void PreviewLoading::stopTicker() {
    if (ticker_) ticker_->stop();
}

void PreviewLoading::tick() {
    Timeline& timeline = ensureTimeline();
    // Time comes from the clock, not from a count of ticks, so late ticks do not slow the
    // animation: origin 1200 and 40 ms since the start give 1240.
    double t = tickOrigin_ + double(Clock::current().nowMs() - tickerStartMs_);
    const auto end = timeline.finishEnd();
    if (end && t >= *end) {
        // A tick may overshoot the end; the timeline is set to the exact end before the finish is
        // reported.
        timeline.setTime(*end);
        stopTicker();
        finishNow();
        return;
    }
    timeline.setTime(t);
}

// When startFinish() accepts, the ticker keeps running and tick() reports at finishEnd(). With
// reduced motion, a stopped ticker or a refusal, the report waits for the next frame instead.
void PreviewLoading::arrive() {
    if (!reducedMotion_ && timeline_ && ticking() && timeline_->startFinish()) return;
    scheduleFinish();
}

void PreviewLoading::scheduleFinish() {
    if (finishingSoon_ || finished_) return;
    finishingSoon_ = true;
    stopTicker();
    afterNextFrame(this, life_.guard([this] { finishNow(); }));
    update();
}

void PreviewLoading::finishNow() {
    if (finished_) return;
    // Set before the callback, so a nested or second call returns at once. No member is touched
    // after done(), which may have destroyed this object.
    finished_ = true;
    stopTicker();
    if (inputs_.done) {
        const Action done = inputs_.done;   // the viewer may replace or delete us
        done();
    }
}

void PreviewLoading::resolvePicture() {
    if (inputs_.picture == pictureBytes_) return;
    pictureBytes_ = inputs_.picture;
    if (!pictureBytes_ || pictureBytes_->isEmpty()) {
        showPicture(QImage());
        return;
    }
    // On a miss the previous picture stays until the decoded signal brings these bytes.
    if (const auto decoded = ArtworkPictures::instance().find(*pictureBytes_)) showPicture(*decoded);
}

void PreviewLoading::showPicture(const QImage& image) {
    painter_.setPicture(image);
    update();
}

bool PreviewLoading::showsCard() const { return inputs_.reconnecting || inputs_.message || noticed_; }

// A message wins over reconnecting, and reconnecting over the place; an empty place counts as
// none.
QString PreviewLoading::headline() const {
    if (inputs_.message) return *inputs_.message;
    if (inputs_.reconnecting) return reconnectingText;
    if (inputs_.place && !inputs_.place->isEmpty()) return QStringLiteral("Connecting to your phone in ") + *inputs_.place;
    return openingText;
}

// Reconnecting has no note at all. A message stands alone until slow_ is set, then gets the slow
// note; a plain opening has the far-away note before that.
std::optional<QString> PreviewLoading::note() const {
    if (inputs_.reconnecting || (inputs_.message && !slow_)) return std::nullopt;
    return slow_ ? slowNote : farAwayNote;
}

bool PreviewLoading::offersActions() const { return slow_ && (inputs_.retry || inputs_.saver); }

void PreviewLoading::refreshCard() {
    // The live region gets the plain opening text even when the headline names a place.
    LiveRegion::rename(this, inputs_.message ? *inputs_.message : inputs_.reconnecting ? reconnectingText : openingText);
    if (!card_) return;
    card_->present(showsCard(), headline(), note(), inputs_.retry, inputs_.saver, offersActions());
    placeCard();
}

void PreviewLoading::placeCard() {
    if (!card_) return;
    const int margin = 16;
    // Keeps 16 pixels free on either side: a loader 300 wide leaves the card at most 268. The
    // outer max stops a loader narrower than 32 from giving a negative width.
    const int width = std::max(0, std::min(LoaderCard::widest, this->width() - 2 * margin));
    const int height = card_->heightForWidth(width);
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void PreviewLoading::resizeEvent(QResizeEvent*) { placeCard(); }

bool PreviewLoading::eventFilter(QObject* watched, QEvent* event) {
    // The card's content changed its height.
    if (watched == card_ && event->type() == QEvent::LayoutRequest) placeCard();
    return QWidget::eventFilter(watched, event);
}

void PreviewLoading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, size(), reducedMotion_ ? nullptr : &ensureTimeline());
}

// ---- The caption card

LoaderCard::LoaderCard(QWidget* parent)
    : QWidget(parent),
      headlineText_(new StyledText({}, [] { return OnDeviceText::onDevice(AppText::labelLg().withWeight(600)); }, true)),
      noteText_(new StyledText({}, [] { return OnDeviceText::onDevice(AppText::bodySm()); }, true)),
      effect_(new ScaleFadeEffect(this)) {
    setGraphicsEffect(effect_);
    effect_->setOpacity(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(6);
    headlineText_->setAlignment(Qt::AlignHCenter);
    noteText_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(headlineText_);
    layout->addWidget(noteText_);
    noteText_->hide();
    hide();
}

double LoaderCard::opacity() const { return isVisible() ? effect_->opacity() : 0; }

void LoaderCard::present(bool shown, const QString& headline, const std::optional<QString>& note, PreviewLoading::Action retry,
                         PreviewLoading::Action saver, bool withActions) {
    // Which buttons show counts too: the viewer may lose its Saver offer while the card is up.
    const bool hasRetry = withActions && bool(retry);
    const bool hasSaver = withActions && bool(saver);
    const bool changed = shown != shown_ || headline != headline_ || note != note_ || withActions != withActions_ ||
                         hasRetry != hasRetry_ || hasSaver != hasSaver_;
    // refreshCard() calls this on every update, so unchanged content must return here or the fade
    // would start again each time.
    if (!changed) return;
    const bool wasShown = shown_ && isVisible();
    // The picture is taken before rebuild() changes the content, and the ghost is a child of the
    // card's parent, so it stays visible when the card itself hides.
    if (wasShown) {
        delete ghost_.data();
        auto* ghost = new CardGhost(grab(), parentWidget());
        ghost->setGeometry(geometry());
        ghost->show();
        ghost->raise();
        ghost_ = ghost;
    }
    shown_ = shown;
    headline_ = headline;
    note_ = note;
    rebuild(std::move(retry), std::move(saver), withActions);
    if (shown) {
        show();
        raise();
        // fadeTo() starts from the current opacity, so this makes changed content fade in from
        // nothing.
        effect_->setOpacity(0);
        fadeTo(1);
    } else {
        effect_->setOpacity(0);
        hide();
        // The card is already gone; this run only fades out the ghost and deletes it.
        fadeTo(0);
    }
}

void LoaderCard::rebuild(PreviewLoading::Action retry, PreviewLoading::Action saver, bool withActions) {
    headlineText_->setText(headline_);
    noteText_->setText(note_.value_or(QString()));
    noteText_->setVisible(note_.has_value());
    const bool hasRetry = withActions && bool(retry);
    const bool hasSaver = withActions && bool(saver);
    // Only a change in which buttons show replaces the row. The stored flags are the ones
    // present() compares next time.
    if (withActions != withActions_ || hasRetry != hasRetry_ || hasSaver != hasSaver_) {
        withActions_ = withActions;
        hasRetry_ = hasRetry;
        hasSaver_ = hasSaver;
        delete actions_;
        actions_ = nullptr;
        if (withActions) {
            actions_ = new OverlayActions(std::move(retry), PreviewLoading::saverLabel, std::move(saver), this);
            auto* box = static_cast<QVBoxLayout*>(layout());
            box->addSpacing(8);
            box->addWidget(actions_);
            // Shown now, not on the layout's later turn, so the card's height counts it at once.
            actions_->show();
        }
    }
    updateGeometry();
}

void LoaderCard::fadeTo(double target) {
    fadeTarget_ = target;
    fadeFrom_ = effect_->opacity();
    if (ReducedMotion::enabled()) {
        effect_->setOpacity(target);
        delete ghost_.data();
        return;
    }
    if (!fade_) {
        fade_ = Clock::current().createTimer(this);
        connect(fade_, &ClockTimer::timeout, this, &LoaderCard::fadeTick);
    }
    fadeStartMs_ = Clock::current().nowMs();
    fade_->start(PreviewLoading::frameInterval);
}

void LoaderCard::fadeTick() {
    // The share of the fade that has passed, held to 0..1 so that a late tick lands exactly on the
    // target. A quarter of the way into a fade from 0 to 1, the card is at 0.25 and the ghost at
    // 0.75.
    const double share = std::clamp(double(Clock::current().nowMs() - fadeStartMs_) / double(PreviewLoading::cardFade.count()), 0.0, 1.0);
    effect_->setOpacity(fadeFrom_ + (fadeTarget_ - fadeFrom_) * share);
    if (auto* ghost = static_cast<CardGhost*>(ghost_.data())) ghost->setOpacity(1 - share);
    if (share >= 1) {
        fade_->stop();
        delete ghost_.data();
    }
}

QSize LoaderCard::sizeHint() const { return {widest, heightForWidth(widest)}; }

// The layout's total includes the padding, so placeCard() can use the result as the full card
// height.
int LoaderCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void LoaderCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ground = QColor::fromRgba(BlocksPainter::ground);
    // Replaces the alpha of the ground colour, so the loader's picture shows through the card.
    ground.setAlphaF(float(groundOpacity));
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(card, ground);
}
