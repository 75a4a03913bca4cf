/*
 * Holds the shared pieces of the provisioning pages: sizes that follow the window, a fading
 * container, a page frame, the phone artwork and the lines that show each step. Scale picks one of
 * two size sets, which the artwork and titles use. Frame lays out a page and changes between a
 * spread-out and a scrolling form by its height. CrossFade owns one view at a time and fades from
 * a picture of the old one to the new one. StepLine shows its state through child widgets, of
 * which CheckCircle starts its animation as soon as it is made.
 */
#include "phones/provisioning_parts.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "widgets/clock_run.h"
#include "widgets/device_artwork.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/signal_glyph.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace provisioning {

namespace {

constexpr QSizeF largeArtwork{132, 231};
constexpr QSizeF smallArtwork{96, 168};
// The glyph over the busy artwork is this share of the artwork's width (34 at 96).
constexpr qreal glyphShare = 34.0 / 96.0;
constexpr qreal titleLetterSpacing = -0.22;

constexpr int markGap = 12;
constexpr qreal labelSize = 14;
constexpr qreal labelLineHeight = 20;
constexpr qreal ringStroke = 2;
constexpr qreal ringAlpha = 0.12;
constexpr qreal spinnerAlpha = 0.35;

QColor spinnerColour() { return AppColors::withAlpha(AppColors::accent(), spinnerAlpha); }

}  // namespace

// ---- Scale

Scale Scale::of(const QWidget* context) {
    const QWidget* window = context ? context->window() : nullptr;
    // Without a widget the size is QSize(), which is -1 by -1, so it falls below any positive
    // threshold and gives the small scale.
    return forWindow(window ? window->size() : QSize());
}

// Both sides must reach their threshold; a wide but low window gets the small scale.
Scale Scale::forWindow(QSize window) { return {window.width() >= largeWidth && window.height() >= largeHeight}; }

QSizeF Scale::artwork() const { return large ? largeArtwork : smallArtwork; }

AppTextStyle Scale::titleStyle() const {
    return large ? AppText::displayStyle(700, 34, 41, titleLetterSpacing) : AppText::displayStyle(700, 26, 32, titleLetterSpacing);
}

// ---- Lined text

StyledText* linedText(const QString& text, std::function<AppTextStyle()> style, Qt::Alignment alignment) {
    auto* label = new StyledText(text, std::move(style), true);
    label->setWrapByLines(true);
    label->setAlignment(alignment);
    return label;
}

// ---- CrossFade

CrossFade::CrossFade(std::chrono::milliseconds duration, QWidget* parent) : QWidget(parent), run_(new ClockRun(duration, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes a surrounding layout ask heightForWidth, so wrapped text inside the view gets the
    // height it needs at the width given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(run_, &ClockRun::changed, this, &CrossFade::fadeStep);
}

// Takes over next and deletes the view shown before, so pointers to the old view are invalid after
// this call. A null next leaves the container empty. The change is immediate when there was no
// view, when the container is not visible or when motion is reduced.
void CrossFade::swap(QWidget* next) {
    QWidget* old = current_;
    const bool fade = old && isVisible() && !ReducedMotion::enabled();
    // The picture must be taken before the old view is deleted, since it is all that remains of it
    // during the fade.
    leaving_ = fade ? old->grab() : QPixmap();
    delete old;
    current_ = next;
    if (next) {
        next->setParent(this);
        entering_ = fade ? new ScaleFadeEffect(next) : nullptr;
        if (entering_) {
            // Starts at zero, so the new view does not flash at full strength before the first
            // step of the fade.
            entering_->setOpacity(0);
            next->setGraphicsEffect(entering_);
        }
        // Needed because setParent hides a widget, and a child added to a visible parent is not
        // shown by itself.
        next->show();
    }
    updateGeometry();
    place();
    if (fade) run_->start();
    update();
}

bool CrossFade::isFading() const { return run_->isRunning(); }

// Runs at each change of the clock. At progress 0.3 the new view has opacity 0.3, and paintEvent
// draws the old picture at 0.7.
void CrossFade::fadeStep() {
    const qreal t = run_->progress();
    if (current_ && entering_) entering_->setOpacity(t);
    if (t >= 1) {
        leaving_ = QPixmap();
        if (current_ && entering_) current_->setGraphicsEffect(nullptr);   // deletes the effect
        entering_ = nullptr;
        // The picture no longer counts in the size hints, so the container can shrink to the new
        // view now that the fade is over.
        updateGeometry();
    }
    update();
}

QSize CrossFade::sizeHint() const {
    QSize hint = current_ ? current_->sizeHint() : QSize(0, 0);
    if (current_) hint.setHeight(currentHeight(hint.width()));
    // During a fade the hint covers both views: an old one of 200 by 100 and a new one of 150 by
    // 140 give 200 by 140. Neither is cut off while it is visible.
    if (!leaving_.isNull()) hint = hint.expandedTo(leaving_.deviceIndependentSize().toSize());
    return hint;
}

bool CrossFade::hasHeightForWidth() const { return current_ && current_->hasHeightForWidth(); }

int CrossFade::heightForWidth(int width) const {
    // The width is capped at the view's own hint because place() does not stretch the view beyond
    // it; measuring at a greater width could give too small a height for wrapped text.
    int h = current_ ? currentHeight(std::min(width, current_->sizeHint().width())) : 0;
    if (!leaving_.isNull()) h = std::max(h, int(std::ceil(leaving_.deviceIndependentSize().height())));
    return h;
}

// Requires a current view; the callers test for one first.
int CrossFade::currentHeight(int width) const {
    return current_->hasHeightForWidth() ? current_->heightForWidth(width) : current_->sizeHint().height();
}

bool CrossFade::event(QEvent* event) {
    // The view's size hint changed (a new text): the layout around us caches ours.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void CrossFade::resizeEvent(QResizeEvent*) { place(); }

// Centres the view at its preferred width, or at the container's width if that is less. A view
// that prefers 200 in a container of 300 starts at x 50. The height may exceed the container's,
// and then the view overhangs equally above and below.
void CrossFade::place() {
    if (!current_) return;
    const int w = std::min(width(), std::max(current_->sizeHint().width(), 0));
    const int h = currentHeight(w);
    current_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// A parent paints before its children, so the fading picture lies under the new view.
void CrossFade::paintEvent(QPaintEvent*) {
    if (leaving_.isNull()) return;
    QPainter painter(this);
    painter.setOpacity(1 - run_->progress());
    const QSizeF size = leaving_.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), leaving_);
}

// ---- Frame

Frame::Frame(QWidget* parent) : QWidget(parent), scroll_(new QScrollArea(this)), column_(new QWidget) {
    column_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(sideInset, tallTopInset, sideInset, 0);
    layout_->setSpacing(0);
    // The tail must stay the last item of the layout: the add methods insert just before it, and
    // applyHeight addresses it as count() - 1.
    tail_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout_->addItem(tail_);

    auto* body = new ContentColumn(maxWidth, column_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(body);
    // After setWidget, which fills the widget's background: the page's glow shows through.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
}

void Frame::addWidget(QWidget* widget, Qt::Alignment alignment) {
    layout_->insertWidget(layout_->count() - 1, widget, 0, alignment);
}

void Frame::addSpacing(int size) { layout_->insertSpacing(layout_->count() - 1, size); }

void Frame::addFlexible(int weight) {
    auto* item = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    const int index = layout_->count() - 1;
    layout_->insertItem(index, item);
    // The stored index stays valid because later items are inserted after this one, just before
    // the tail.
    flexibles_.append({item, index, weight});
    // Forces applyHeight to run in full, since the new space needs its size and stretch even if
    // the page's height class has not changed.
    applied_ = false;
    applyHeight();
}

void Frame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyHeight();
}

// Switches between two layouts at tallHeight. A tall page shares its spare height among the
// flexible spaces by weight and does not scroll. A short one gives each of them the same fixed
// gap, lets the tail take what is left and scrolls when needed. Resizing within one class returns
// early.
void Frame::applyHeight() {
    const bool tall = height() >= tallHeight;
    const bool changed = tall != tall_;
    if (applied_ && !changed) return;
    applied_ = true;
    tall_ = tall;
    layout_->setContentsMargins(sideInset, tall ? tallTopInset : shortTopInset, sideInset, 0);
    for (const Flexible& flexible : std::as_const(flexibles_)) {
        if (tall) {
            flexible.item->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        } else {
            flexible.item->changeSize(0, fixedGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        }
        layout_->setStretch(flexible.index, tall ? flexible.weight : 0);
    }
    // A short page's column keeps its natural height at the top; the rest is page ground.
    tail_->changeSize(0, 0, QSizePolicy::Minimum, tall ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    layout_->setStretch(layout_->count() - 1, tall ? 0 : 1);
    scroll_->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Changing a spacer's size does not tell the layout, so its cached sizes must be dropped here.
    layout_->invalidate();
    // A page scrolled down while short would otherwise keep that offset after its scroll bar is
    // turned off.
    if (changed) scroll_->verticalScrollBar()->setValue(0);
}

// ---- The artwork

namespace {

// The busy and the ready artwork share these inputs and differ in detail alone, so both have the
// same size at a given scale.
DeviceArtwork::Inputs artworkInputs(Scale scale, ArtworkDetail detail) {
    DeviceArtwork::Inputs inputs;
    const QSizeF size = scale.artwork();
    inputs.width = size.width();
    inputs.height = size.height();
    inputs.detail = detail;
    inputs.highlight = true;
    inputs.clockText = QStringLiteral("21:42");
    inputs.tier = ArtworkTier::standard;
    return inputs;
}

}  // namespace

Device::Device(Scale scale, QWidget* parent)
    : QWidget(parent), scale_(scale), artwork_(new DeviceArtwork(artworkInputs(scale, ArtworkDetail::provisioning), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setScale(scale);
}

// Also called by the constructor, as this is where the glyph is made. The glyph takes its size
// when it is built, so a new scale needs a new one: 34 wide on the small artwork, 132 * 34 / 96 =
// 46.75 on the large.
void Device::setScale(Scale scale) {
    scale_ = scale;
    artwork_->setInputs(artworkInputs(scale, ArtworkDetail::provisioning));
    delete glyph_;
    glyph_ = new SignalGlyph(scale.artwork().width() * glyphShare, this);
    glyph_->show();
    setFixedSize(sizeHint());
    // Called directly because setFixedSize brings no resize event when the size stays the same,
    // and the new glyph would then sit in the corner.
    place();
}

QSize Device::sizeHint() const { return scale_.artwork().toSize(); }

void Device::resizeEvent(QResizeEvent*) { place(); }

void Device::place() {
    artwork_->move(0, 0);
    // The glyph may not exist yet when a resize event arrives.
    if (glyph_) glyph_->move((width() - glyph_->width()) / 2, (height() - glyph_->height()) / 2);
}

DeviceArtwork* readyArtwork(Scale scale, QWidget* parent) {
    return new DeviceArtwork(artworkInputs(scale, ArtworkDetail::clockAndDots), parent);
}

// ---- The check

void Check::paint(QPainter& painter, const QRectF& box, const QColor& color) {
    // The tick is drawn on a grid of 24 units scaled to the box's width, so the box should be
    // square. In a box 48 wide one unit is 2 pixels, the tick starts at (10, 25) and the pen is
    // 6.8 wide. The saved state keeps the move and the scale from reaching the caller's later
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    const qreal unit = box.width() / 24;
    painter.scale(unit, unit);
    QPainterPath tick;
    tick.moveTo(5, 12.5);
    tick.lineTo(10, 17.5);
    tick.lineTo(19.5, 8);
    painter.setPen(QPen(color, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

CheckCircle::CheckCircle(QWidget* parent) : QWidget(parent), run_(new ClockRun(pop, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(box, box);
    connect(run_, &ClockRun::changed, this, qOverload<>(&QWidget::update));
    // The pop begins at construction, so the widget should be made at the moment it is to be seen.
    run_->start();
}

// Grows from startScale to peakScale until peakAt, then settles at 1. Both parts give peakScale at
// peakAt, so there is no jump between them. Each part eases over its own share of the time, and
// progress outside 0 to 1 is held at the ends.
qreal CheckCircle::scaleAt(qreal t) {
    const QEasingCurve ease = Curves::easeOutCubic();
    t = std::clamp(t, 0.0, 1.0);
    if (t < peakAt) return startScale + (peakScale - startScale) * ease.valueForProgress(t / peakAt);
    return peakScale + (1.0 - peakScale) * ease.valueForProgress((t - peakAt) / (1 - peakAt));
}

qreal CheckCircle::scale() const { return scaleAt(run_->progress()); }

bool CheckCircle::isPopping() const { return run_->isRunning(); }

void CheckCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = scale();
    // With the origin at the centre, the circle and its tick grow evenly in all directions.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::online());
    painter.drawEllipse(QPointF(0, 0), side / 2.0, side / 2.0);
    // The tick has the page's colour, so it looks cut out of the circle.
    Check::paint(painter, QRectF(-tickSide / 2.0, -tickSide / 2.0, tickSide, tickSide), AppColors::pageOf(this));
}

// ---- StepLine

namespace {

// Said after the label: only the label would leave a screen reader guessing how far it got.
QString spokenState(StepLine::State state) {
    switch (state) {
    case StepLine::State::done: return QStringLiteral("Done");
    case StepLine::State::current: return QStringLiteral("In progress");
    case StepLine::State::waiting: break;
    }
    return QStringLiteral("Waiting");
}

}  // namespace

StepLine::StepLine(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setAccessibleName(label);
    setAccessibleDescription(spokenState(state_));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Keeps the child widgets in step with the state: a check exists while the step is done and a
// spinner while it is current. Setting the same state again returns early, so the check does not
// pop twice; a step that leaves done and comes back gets a new one.
void StepLine::setState(State state) {
    if (state == state_) return;
    state_ = state;
    setAccessibleDescription(spokenState(state));
    // Made when the step becomes done, so the check pops then and only then.
    if (state == State::done && !check_) {
        check_ = new CheckCircle(this);
        check_->setGeometry(checkRect());
        check_->show();
    } else if (state != State::done) {
        // Deleting a null pointer does nothing, so a step that had no check can pass through here
        // too.
        delete check_.data();
    }
    if (state == State::current && !spinner_) {
        spinner_ = new Spinner(CheckCircle::side, &spinnerColour, std::nullopt, this);
        spinner_->setGeometry(markRect());
        spinner_->show();
    } else if (state != State::current) {
        delete spinner_.data();
    }
    update();
}

Spinner* StepLine::spinner() const { return spinner_; }

AppTextStyle StepLine::labelStyle() const {
    switch (state_) {
    case State::done: return AppText::interfaceStyle(500, labelSize, labelLineHeight, &AppColors::textSecondary);
    case State::current: return AppText::interfaceStyle(600, labelSize, labelLineHeight);
    case State::waiting: break;
    }
    return AppText::interfaceStyle(500, labelSize, labelLineHeight, &AppColors::textMuted);
}

QSize StepLine::sizeHint() const {
    // Measured at the heaviest weight, so the line keeps its width as the step advances.
    const AppTextStyle widest = AppText::interfaceStyle(600, labelSize, labelLineHeight);
    // The line is at least as high as the check's box, so the check is not clipped while it pops.
    const int height = std::max(CheckCircle::box, int(std::ceil(widest.lineHeight())));
    // The width is rounded up and given one more pixel, so a label 80.3 wide gets 82 and is not
    // cut off by rounding.
    return {labelLeft() + int(std::ceil(widest.advance(label_))) + 1, height};
}

QRect StepLine::markRect() const {
    // The mark starts bleed pixels in from the left edge, which puts the left edge of checkRect at
    // 0 and keeps the larger check inside the line.
    return {CheckCircle::bleed, (height() - CheckCircle::side) / 2, CheckCircle::side, CheckCircle::side};
}

QRect StepLine::checkRect() const {
    return markRect().adjusted(-CheckCircle::bleed, -CheckCircle::bleed, CheckCircle::bleed, CheckCircle::bleed);
}

// Does not depend on the state, so the labels of several lines stay aligned as their marks change.
int StepLine::labelLeft() { return CheckCircle::bleed + CheckCircle::side + markGap; }

void StepLine::resizeEvent(QResizeEvent*) {
    if (check_) check_->setGeometry(checkRect());
    if (spinner_) spinner_->setGeometry(markRect());
}

void StepLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring for waiting is the one mark painted here; the check and the spinner are child
    // widgets that paint themselves.
    if (state_ == State::waiting) {
        // A pen draws half its width on either side of the path, so the ring is moved in by 1 for
        // a stroke of 2 and its outer edge matches the mark's.
        const QRectF ring = QRectF(markRect()).adjusted(ringStroke / 2, ringStroke / 2, -ringStroke / 2, -ringStroke / 2);
        painter.setPen(QPen(AppColors::withAlpha(AppColors::textPrimary(), ringAlpha), ringStroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
    }
    const int left = labelLeft();
    labelStyle().drawLine(painter, QRectF(left, 0, width() - left, height()), label_, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace provisioning
