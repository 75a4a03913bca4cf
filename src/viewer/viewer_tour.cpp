/*
 * Lays a tour over the viewer: a list of steps worked out from the preferences, an index into it,
 * and a card filled from the current step. refresh() is the common path: it fills the card, starts
 * the pulse if there is a circle to pulse around, then places the card and repaints. The control's
 * place is asked for anew at each placement and paint instead of being stored, so the circle
 * follows a control that has moved. Passing the last step and skipping both end in the done
 * callback, which may take the tour away.
 */
#include "viewer/viewer_tour.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/button_styles.h"
#include "theme/icon_painter.h"
#include "theme/reduced_motion.h"
#include "viewer/on_device_colors.h"
#include "widgets/app_text_button.h"
#include "widgets/clock_run.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tourCardPadding = 18;
constexpr int tourCardRadius = 18;
constexpr int tourHeadingHeight = 18;
constexpr int tourSparkleSize = 14;
constexpr int tourDotHeight = 5;
constexpr int tourDotGap = 4;
constexpr int tourCurrentDotWidth = 14;
constexpr int tourTitleGap = 10;
constexpr int tourBodyGap = 6;
constexpr int tourButtonsGap = 16;
constexpr qreal tourRingLine = 1;
constexpr int tourButtonHeight = 40;
constexpr int tourButtonWidth = 104;
const QString tourHeading = QStringLiteral("Getting started");

TourStep tourStep(QString title, QString body, bool points, bool moving = false) {
    return TourStep{std::move(title), std::move(body), points, moving};
}

// The card keeps its dark look in both palettes, and so does its button.
const style::PrimaryButton& nextStyle() {
    // Built once, at the first call; the reference stays good for later buttons.
    static const style::PrimaryButton st = [] {
        style::PrimaryButton s = style::PrimaryButton::standard();
        s.color = on_device::accent();
        s.content = on_device::palette().onAccent;
        s.height = tourButtonHeight;
        return s;
    }();
    return st;
}

}  // namespace

// Gives three steps when the controls are hidden and four otherwise, since a hidden control cannot
// be moved. Only the steps about a visible control set pointsAtControl, and only those can get a
// spotlight.
QList<TourStep> ViewerTour::stepsFor(const Preferences& preferences) {
    const bool hidden = preferences.controlStyle == ControlStyle::hidden;
    const bool tab = preferences.controlStyle == ControlStyle::edgeTab;
    QList<TourStep> steps;
    if (hidden) {
        steps << tourStep(QStringLiteral("Press Back for the controls"),
                      QStringLiteral("Nothing sits over the screen. The Back button (or your back gesture) brings up the "
                                     "screenshot, file transfer, resolution and disconnect."),
                      false);
    } else {
        steps << tourStep(QStringLiteral("This ") + (tab ? QStringLiteral("tab") : QStringLiteral("button")) + QStringLiteral(" runs everything"),
                      QStringLiteral("Tap it for the screenshot, file transfer, resolution and disconnect. Your volume keys are "
                                     "the phone's, and turning this phone turns that one."),
                      true);
        if (tab) {
            steps << tourStep(QStringLiteral("Slide it out of the way"),
                          QStringLiteral("Drag the tab up or down the edge. Long-press it to take a screenshot."), true, true);
        } else {
            steps << tourStep(QStringLiteral("Move it anywhere"),
                          QStringLiteral("Drag it wherever it suits you; it snaps to the nearest edge. Long-press for a screenshot."),
                          true, true);
        }
    }
    // With hidden controls Back is the way to bring them up, so this text is used whatever
    // backAction says.
    if (hidden || preferences.backAction != BackAction::exit) {
        steps << tourStep(QStringLiteral("Back opens the controls"),
                      QStringLiteral("One press of Back brings the controls up; press again to leave. Your cloud phone keeps "
                                     "running either way."),
                      false);
    } else {
        steps << tourStep(QStringLiteral("Back leaves the phone"),
                      QStringLiteral("One press of Back and you are out. Your cloud phone keeps running."), false);
    }
    steps << tourStep(QStringLiteral("Change any of this later"),
                  QStringLiteral("Settings → Phones → Controls: a floating button, a tab on the edge, or nothing at all, "
                                 "plus what Back does. Haptics are under Behaviour beside it, and how the screen fits "
                                 "under Appearance."),
                  false);
    return steps;
}

// ---- TourCard

TourCard::TourCard(std::function<void()> skip, std::function<void()> next, QWidget* parent)
    : QWidget(parent),
      title_(new StyledText(QString(), [] { return OnDeviceText::onDevice(AppText::titleSm()).withColor(on_device::text()); }, true)),
      body_(new StyledText(QString(), [] { return OnDeviceText::onDevice(AppText::bodySm()).withColor(on_device::palette().textSecondary); }, true)),
      skip_(new AppTextButton(QStringLiteral("Skip"), std::move(skip))),
      next_(new PrimaryButton(QStringLiteral("Next"), std::move(next), nullptr, nextStyle())) {
    skip_->setColor(on_device::palette().textSecondary);
    next_->setMinimumWidth(tourButtonWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(tourCardPadding, tourCardPadding, tourCardPadding, tourCardPadding);
    layout->setSpacing(0);
    // The heading and the dots are painted, not laid out. This spacing reserves their band, and
    // paintEvent() relies on the same padding and height.
    layout->addSpacing(tourHeadingHeight);
    layout->addSpacing(tourTitleGap);
    layout->addWidget(title_);
    layout->addSpacing(tourBodyGap);
    layout->addWidget(body_);
    layout->addSpacing(tourButtonsGap);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
}

void TourCard::showStep(const TourStep& tourStep, int index, int count) {
    index_ = index;
    count_ = count;
    title_->setText(tourStep.title);
    body_->setText(tourStep.body);
    // The index counts from zero: with four steps, index 3 gives 3 + 1 >= 4 and the button reads
    // "Got it".
    next_->setLabel(index + 1 >= count ? QStringLiteral("Got it") : QStringLiteral("Next"));
    // The dots are painted from index_ and count_, so the card itself must repaint besides its
    // labels.
    update();
}

// The layout counts the wrapped lines of the texts at this width; ViewerTour::place() takes the
// card's height from here.
int TourCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// A press on the card is not a tap on the scrim: only its buttons move the tour on.
void TourCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TourCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(on_device::line(), 1));
    painter.setBrush(on_device::card());
    // Half a pixel in on each side keeps the one-wide outline inside the widget, where it would
    // otherwise be cut in half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tourCardRadius, tourCardRadius);
    const QRectF top(tourCardPadding, tourCardPadding, width() - 2 * tourCardPadding, tourHeadingHeight);
    IconPainter::paint(painter, AppIcons::sparkle, QRectF(top.left(), top.center().y() - tourSparkleSize / 2.0, tourSparkleSize, tourSparkleSize),
                       on_device::gold());
    const AppTextStyle eyebrow = OnDeviceText::onDevice(AppText::overline()).withColor(on_device::gold()).withLetterSpacing(1.2);
    eyebrow.drawLine(painter, QRectF(top.left() + tourSparkleSize + 6, top.top(), top.width() / 2, top.height()), tourHeading.toUpper());
    // The dots from the right: the current one long and gold, the others short and muted.
    qreal x = top.right();
    // Runs from the last step to the first, with x as the right end of the next dot. With four
    // steps and index 1 the widths from the right are 5, 5, 14 and 5, which with three gaps of 4
    // take 41.
    for (int i = count_ - 1; i >= 0; --i) {
        const int w = i == index_ ? tourCurrentDotWidth : tourDotHeight;
        x -= w;
        QColor tone = i == index_ ? on_device::gold() : on_device::muted();
        if (i != index_) tone.setAlphaF(0.5f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone);
        painter.drawRoundedRect(QRectF(x, top.center().y() - tourDotHeight / 2.0, w, tourDotHeight), tourDotHeight / 2.0, tourDotHeight / 2.0);
        x -= tourDotGap;
    }
}

// ---- ViewerTour

ViewerTour::ViewerTour(const Preferences& preferences, Control control, Done done, QWidget* parent)
    : QWidget(parent), steps_(stepsFor(preferences)), control_(std::move(control)), done_(std::move(done)),
      card_(new TourCard([this] { skip(); }, [this] { next(); }, this)), pulse_(new ClockRun(pulsePeriod, this)) {
    connect(pulse_, &ClockRun::changed, this, qOverload<>(&QWidget::update));
    // The pulse repeats for as long as the tour shows; with animations off there is none.
    connect(pulse_, &ClockRun::finished, this, [this] {
        // Not restarting here is not final: refresh() starts the run again once a step has a
        // circle.
        if (hole() && !ReducedMotion::enabled()) pulse_->start();
    });
    refresh();
}

void ViewerTour::setPreferences(const Preferences& preferences) {
    // Also the control may have moved or come on screen since: the card and pulse follow.
    steps_ = stepsFor(preferences);
    // The list can shrink from four steps to three, which turns index 3 into 2. stepsFor() always
    // gives some steps, so the result cannot be negative.
    index_ = std::min<int>(index_, int(steps_.size()) - 1);
    refresh();
}

// Also called after the viewer placed its controls: the card's side follows the control.
void ViewerTour::setFreeArea(const QRect& area) {
    freeArea_ = area;
    place();
    update();
}

// An empty result covers a step that points at nothing as well as a control that is missing,
// hidden or without size. The callers then draw no circle and put the card at the top.
std::optional<QRectF> ViewerTour::spotlight() const {
    if (index_ >= steps_.size() || !steps_[index_].pointsAtControl || !control_) return std::nullopt;
    QWidget* control = control_(steps_[index_]);
    if (!control || !control->isVisible() || control->size().isEmpty()) return std::nullopt;
    // Both origins are mapped to the tour's window and subtracted, so the control need not be a
    // relative of the tour. mapTo() needs an ancestor, so the control must live in that same
    // window.
    return QRectF(QRect(control->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), control->size()));
}

std::optional<QRectF> ViewerTour::hole() const {
    const std::optional<QRectF> target = spotlight();
    if (!target) return std::nullopt;
    // The circle has a fixed size whatever the control's own: a centre at (300, 200) gives the box
    // from (260, 160) to (340, 240).
    return QRectF(target->center() - QPointF(holeDiameter / 2, holeDiameter / 2), QSizeF(holeDiameter, holeDiameter));
}

bool ViewerTour::cardAtTop() const {
    const std::optional<QRectF> target = spotlight();
    // The card takes the half the control is not in. In a tour 800 high a control centred at 500
    // sends it to the top, and one at 400 or above that to the bottom.
    return !target || target->center().y() > height() / 2.0;
}

bool ViewerTour::pulsing() const { return hole() && pulse_->isRunning(); }

void ViewerTour::next() {
    if (index_ + 1 >= steps_.size()) {
        // The tour may be gone after skip(), so no member may be touched past this call.
        skip();
        return;
    }
    ++index_;
    refresh();
}

void ViewerTour::skip() {
    // The copy keeps the function alive while it runs, even if the call deletes the tour and done_
    // with it.
    const Done done = done_;   // finishing takes the tour away
    if (done) done();
}

void ViewerTour::refresh() {
    if (steps_.isEmpty()) return;
    card_->showStep(steps_[index_], index_, int(steps_.size()));
    setAccessibleName(QStringLiteral("Getting started, step %1 of %2").arg(index_ + 1).arg(steps_.size()));
    // A pulse under way is left alone, so a refresh in the middle of it does not throw the ring
    // back to its start.
    if (hole() && !pulse_->isRunning() && !ReducedMotion::enabled()) pulse_->start();
    place();
    update();
}

// The free area, unless the panels leave the picture too little room for a readable card.
QRect ViewerTour::cardArea() const {
    const QRect area = freeArea_.isEmpty() ? rect() : freeArea_ & rect();
    // The limit is 240 + 2 * 20 = 280: a free area that wide is used, and one of 279 gives way to
    // the whole tour.
    return area.width() >= cardLeastWidth + 2 * cardSide ? area : rect();
}

void ViewerTour::place() {
    const QRect area = cardArea();
    // An area 1000 wide gets a card of 440 that starts 280 in; one 360 wide gets 320 with 20 on
    // each side. The lower bound keeps a tiny area from giving a negative width.
    const int width = std::clamp(area.width() - 2 * cardSide, 0, cardMaxWidth);
    const int height = card_->heightForWidth(width);
    // bottom() is the last row inside the area, hence the + 1. In an area from 0 to 800 a card 200
    // high sits at 32 or at 568, so 32 stay free at either edge. A card of 780 at the bottom would
    // start at -12 and is held at 12 below.
    const int top = cardAtTop() ? area.top() + cardEdge + cardGap : area.bottom() + 1 - cardEdge - cardGap - height;
    // A card taller than the room keeps its top, and so its heading, in view.
    card_->setGeometry(area.left() + (area.width() - width) / 2, std::max(area.top() + cardEdge, top), width, height);
}

void ViewerTour::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The control is found once it is on screen.
void ViewerTour::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    // Enter goes on at once.
    card_->nextButton()->setFocus(Qt::OtherFocusReason);
}

void ViewerTour::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from travelling on to the parent widget; it comes before next(),
    // which may end the tour.
    event->accept();
    next();
}

void ViewerTour::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor scrim(0x04, 0x06, 0x05);
    scrim.setAlphaF(float(scrimOpacity));
    QPainterPath area;
    area.addRect(rect());
    const std::optional<QRectF> cut = hole();
    QPainterPath outline;
    if (cut) {
        outline.addEllipse(*cut);
        // The circle is taken out of the path because the tour lies over the control: only pixels
        // left unpainted let it show undimmed.
        area = area.subtracted(outline);
    }
    painter.fillPath(area, scrim);
    if (!cut) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(AppColors::withAlpha(on_device::gold(), ringOpacity), tourRingLine));
    painter.drawPath(outline);
    // The pulse: grows and fades on an ease-out curve of the run's progress.
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(pulse_->progress());
    const qreal diameter = pulseSize * (1 + (pulseGrowth - 1) * eased);
    const qreal opacity = pulseStartOpacity * (1 - eased);
    if (opacity <= 0) return;
    painter.setPen(QPen(AppColors::withAlpha(on_device::gold(), opacity), pulseLine));
    painter.drawEllipse(cut->center(), diameter / 2, diameter / 2);
}
