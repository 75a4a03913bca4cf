/*
 * Draws one phone's row for the renewal panel: a countdown ring, the name, dates and status lines,
 * an optional action pill and a dismiss button. Each row is built once and then updated in place
 * through RenewalRow::setPhone, which the constructor also calls for the first fill. That call
 * updates the ring first, because the ring's accessible name feeds both the row's change check and
 * its spoken label, then the texts, then the pill. Taps leave through the callbacks in actions_.
 * Colours are held as ColorRef and resolved when painting.
 */
#include "billing/renewal_row.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/shadows.h"
#include "util/clock.h"
#include "util/fmt.h"
#include "widgets/app_icon_button.h"
#include "widgets/halo.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal renewalRingStroke = 4;
// Half the stroke width, so the outer edge of the 4 px line falls exactly on the box's edge
// instead of being cut off by the widget.
constexpr qreal renewalRingInset = 2;
constexpr qreal renewalRingTailAlpha = 0.45;
constexpr qreal renewalRingMinimumSweep = 0.01;   // radians: a sliver still shows where the arc starts
constexpr qreal renewalRingUnitPx = 8.5;
constexpr qreal renewalRingUnitGap = 2;
// Three days here and 72 hours below are the same span, so the arc keeps its scale when the
// reading changes from days to hours: one day fills a third, as 24 hours would. Change both
// together.
constexpr int renewalDaysForFullRing = 3;
constexpr int renewalKeptDaysForFullRing = 7;
constexpr qreal renewalHoursForFullRing = 72;

constexpr qreal renewalPillPressFactor = 0.96;
constexpr qreal renewalPillPaddingX = 14;
constexpr qreal renewalPillShadowAlpha = 0.28;
constexpr qreal renewalPillShadowBlur = 10;
constexpr qreal renewalPillShadowDrop = 3;
constexpr qreal renewalPillLabelPx = 12.5;
constexpr qreal renewalPillMinimumTap = 34;

constexpr qreal renewalRowPressFactor = 0.99;
constexpr qreal renewalRowNamePx = 15;
constexpr qreal renewalRowNameLinePx = 19;
constexpr qreal renewalRowStatusIconPx = 11;
constexpr qreal renewalDismissBox = 26;
constexpr int renewalRowPadLeft = 10;
constexpr int renewalRowPadRight = 8;
constexpr int renewalRowPadY = 10;
constexpr qreal renewalDismissIcon = 14;

// Dividing by 100.0 rather than 100 keeps the cents: 250 becomes 2.5, not 2.
QString renewalCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// An alert mark that still reads at the status line's 11 px: ringed, and drawn heavier than
// the catalogue's marks, whose hairline strokes fade at that size.
const IconSpec renewalAlertIcon{{IconCircleShape{IconPaint::stroke, 12, 12, 9.5},
                                 IconPathShape{IconPaint::stroke, QStringLiteral("M12 7v5.6")},
                                 IconCircleShape{IconPaint::fill, 12, 16.6, 1.6}},
                                24, 2.8};

// The shadow's alpha replaces whatever alpha the tone had. Offset and blur do not depend on the
// tone, so any colour will do when just the extent is wanted.
QList<BoxShadow> renewalPillShadow(const QColor& tone) {
    QColor color = tone;
    color.setAlphaF(renewalPillShadowAlpha);
    return {BoxShadow{color, QPointF(0, renewalPillShadowDrop), renewalPillShadowBlur}};
}

}  // namespace

// Draws the full track first and the progress arc over it. At zero progress the track stands
// alone, and any progress above zero gets at least the minimum sweep. save and restore keep the
// pen, brush and render hint from leaking to the caller.
void RingPainter::paint(QPainter& painter, const QRectF& box) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = box.adjusted(renewalRingInset, renewalRingInset, -renewalRingInset, -renewalRingInset);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, renewalRingStroke));
    painter.drawEllipse(inset);
    if (progress > 0) {
        const qreal sweep = std::max(std::clamp(progress, 0.0, 1.0) * 2 * M_PI, renewalRingMinimumSweep);
        // Qt's conical gradient runs counter-clockwise from its angle: started at the top, its
        // stops read backwards along the clockwise arc, the tone at the arc's end.
        const qreal share = std::min(1.0, sweep / (2 * M_PI));
        // For progress 0.25, share is 0.25: the arc ends at 3 o'clock, gradient position 0.75, in
        // the full tone, and fades back to the tail at position 1, which is 12 o'clock, where the
        // arc starts.
        QConicalGradient gradient(box.center(), 90);
        QColor tail = tone;
        tail.setAlphaF(tone.alphaF() * renewalRingTailAlpha);
        gradient.setColorAt(0, tone);
        gradient.setColorAt(1 - share, tone);
        gradient.setColorAt(1, tail);
        QPen pen(QBrush(gradient), renewalRingStroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Degrees in sixteenths, counter-clockwise positive: clockwise from 12 o'clock.
        painter.drawArc(inset, 90 * 16, -int(std::lround(sweep * 180 / M_PI * 16)));
    }
    painter.restore();
}

// ---- CountdownRing

CountdownRing::CountdownRing(const RozorOdive& phone, ColorRef tone, int size, QWidget* parent)
    : QWidget(parent), reading_(reading(phone, Clock::current().now())), tone_(tone), size_(size),
      fill_(new Tween(0, fillDuration, QEasingCurve::OutCubic, this)) {
    // The fill starts at 0 and stays there until the first show event, so the arc grows in when
    // the ring appears. Every step of the tween repaints the widget.
    setFixedSize(size_, size_);
    connect(fill_, &Tween::changed, this, qOverload<>(&QWidget::update));
    refreshLabel();
}

// Turns a phone into the arc's fraction and the two short texts inside it. An expired phone counts
// down the time its data is kept, against seven days; a running one counts whole days, then hours
// or minutes on its last day, against three days.
CountdownRing::Reading CountdownRing::reading(const RozorOdive& phone, const QDateTime& now) {
    if (phone.status == DeviceStatus::expired) {
        if (phone.retainedUntil) {
            // Whole hours, cut down: with less than an hour left, or the time passed, days is not
            // above zero and the reading falls through to "!" and "stopped". With 50 hours left,
            // days is about 2.08, the arc fills to about 0.3 and the text rounds up to "3d".
            const qint64 hours = now.secsTo(*phone.retainedUntil) / 3600;
            const double days = double(hours) / 24;
            if (days > 0) {
                return {std::clamp(days / renewalKeptDaysForFullRing, 0.0, 1.0),
                        QString::number(qint64(std::ceil(days))) + u'd', QStringLiteral("left")};
            }
        }
        return {0, QStringLiteral("!"), QStringLiteral("stopped")};
    }
    // The fraction is clamped, so five days left still draws a full ring while the text says 5.
    if (phone.daysLeft >= 1) {
        return {std::clamp(double(phone.daysLeft) / renewalDaysForFullRing, 0.0, 1.0), QString::number(phone.daysLeft),
                phone.daysLeft == 1 ? QStringLiteral("day") : QStringLiteral("days")};
    }
    // An invalid or past end time counts as zero minutes: the arc is empty and the text stops at
    // "1m" rather than showing zero or a negative number. 90 minutes reads "1h", cut down, with
    // the arc at 1.5 / 72, about 0.02; 40 minutes reads "40m".
    const qint64 minutes = phone.paidUntil.isValid() ? now.secsTo(phone.paidUntil) / 60 : 0;
    const double hours = double(std::max<qint64>(minutes, 0)) / 60;
    const QString value = hours >= 1 ? QString::number(qint64(std::floor(hours))) + u'h'
                                     : QString::number(std::max<qint64>(minutes, 1)) + u'm';
    return {std::clamp(hours / renewalHoursForFullRing, 0.0, 1.0), value, QStringLiteral("left")};
}

// Values of up to two characters, such as "3d", get the large size; "12h" needs the small one to
// fit inside the ring.
qreal CountdownRing::valuePx(const QString& value) { return value.size() <= 2 ? bigValuePx : smallValuePx; }

void CountdownRing::setPhone(const RozorOdive& phone, ColorRef tone) {
    const Reading next = reading(phone, Clock::current().now());
    // Compared before tone_ is overwritten: with an unchanged reading, a new tone alone still
    // needs a repaint.
    const bool toneChanged = !(tone == tone_);
    tone_ = tone;
    if (next == reading_) {
        if (toneChanged) update();
        return;
    }
    reading_ = next;
    refreshLabel();
    // Before the first show nothing is animated; showEvent picks up the latest reading_ itself.
    if (shownOnce_) fill_->animateTo(reading_.fraction, isVisible());
    update();
}

qreal CountdownRing::shownFraction() const { return fill_->value(); }

// RenewalRow reads this accessible name back as the countdown part of its own label and change
// check, so it must be refreshed whenever reading_ changes.
void CountdownRing::refreshLabel() {
    const QString label = reading_.value + u' ' + reading_.unit;
    setAccessibleName(label);
}

QSize CountdownRing::sizeHint() const { return {size_, size_}; }

void CountdownRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows do not replay the fill from the start.
    if (shownOnce_) return;
    shownOnce_ = true;
    fill_->animateTo(reading_.fraction);
}

void CountdownRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    // The arc follows the tween while the text comes from reading_, so a new number appears at
    // once and the arc catches up.
    RingPainter{fill_->value(), tone_.resolve(), AppColors::divider()}.paint(p, box);
    const AppTextStyle value =
        AppText::interfaceStyle(600, valuePx(reading_.value), valuePx(reading_.value), ColorRef(&AppColors::textPrimary),
                                std::nullopt, true);
    // Line height 1: the two lines sit tight in the ring's middle.
    const AppTextStyle unit = AppText::monoStyle(500, renewalRingUnitPx, renewalRingUnitPx, ColorRef(&AppColors::textMuted));
    // The value, the gap and the unit are centred as one block, not each on its own.
    const qreal block = value.lineHeight() + renewalRingUnitGap + unit.lineHeight();
    const qreal top = (size_ - block) / 2;
    value.drawLine(p, QRectF(0, top, size_, value.lineHeight()), reading_.value, Qt::AlignCenter);
    // The unit's line box is tight; its descenders ("days") hang into the ring below it.
    const qreal unitTop = top + value.lineHeight() + renewalRingUnitGap;
    unit.drawLine(p, QRectF(0, unitTop, size_, size_ - unitTop), reading_.unit, Qt::AlignHCenter | Qt::AlignTop);
}

// ---- RenewalPill

RenewalPill::RenewalPill(const QString& label, ColorRef tone, Action action, QWidget* parent)
    : PressScale(renewalPillPressFactor, parent), label_(label), tone_(tone) {
    setTapAction(std::move(action));
    setSemanticLabel(label_);
    setAccessibleName(label_);
    setMinimumTapSize(renewalPillMinimumTap);
    setHoverFill(false);
    setFocusRadius(height / 2.0);
}

QSize RenewalPill::faceSizeHint() const {
    // Weight and size must match the style in paintFace, or the label no longer fits the measured
    // width. The width is rounded up: an advance of 40.3 plus twice 14 gives 69.
    const AppTextStyle style = AppText::labelStrong().withWeight(600).withSize(renewalPillLabelPx);
    return {int(std::ceil(style.advance(label_) + 2 * renewalPillPaddingX)), height};
}

void RenewalPill::showEvent(QShowEvent* event) {
    PressScale::showEvent(event);
    ensureShadow();
}

// Creates the halo once. A pill without a parent gets none, and its next show event tries again.
void RenewalPill::ensureShadow() {
    if (shadow_ || !parentWidget()) return;
    // The blur reaches past the pill's own rect, so a halo beneath it paints the shadow.
    shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(renewalPillShadow(QColor(Qt::black))),
                       [this](QPainter& painter, const QRectF& target) {
                           // The shadow is painted by another widget, so the press scale, taken
                           // around the face's centre, and the opacity are applied here by hand.
                           // The tone is resolved on each paint, so a changed colour shows without
                           // a new halo.
                           const QRectF face = faceRect().translated(target.topLeft());
                           const qreal scale = currentScale();
                           painter.translate(face.center());
                           painter.scale(scale, scale);
                           painter.translate(-face.center());
                           painter.setOpacity(currentOpacity());
                           Shadows::paint(painter, renewalPillShadow(tone_.resolve()), face, face.height() / 2);
                       });
    // Without this the shadow would keep its size and opacity while the pill shrinks under a
    // press.
    connect(this, &PressScale::feedbackChanged, shadow_.data(), qOverload<>(&QWidget::update));
    shadow_->setWanted(true);
}

void RenewalPill::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = tone_.resolve();
    const qreal radius = face.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(tone);
    p.drawRoundedRect(face, radius, radius);
    const AppTextStyle style = AppText::labelStrong().withWeight(600).withSize(renewalPillLabelPx).withColor(&AppColors::onAccent);
    style.drawLine(p, face, label_, Qt::AlignCenter);
}

// ---- RenewalRow

ColorRef RenewalRow::toneOf(RenewalNeed need) {
    // A phone with no need takes the accent tone through the return after the switch.
    switch (need) {
    case RenewalNeed::stopped: return &AppColors::error;
    case RenewalNeed::act:
    case RenewalNeed::topUp: return &AppColors::warning;
    case RenewalNeed::none: break;
    }
    return &AppColors::accent;
}

QString RenewalRow::datesOf(const RozorOdive& phone) {
    if (phone.status == DeviceStatus::expired) {
        return phone.retainedUntil ? QStringLiteral("Data kept until ") + Fmt::unbroken(Fmt::date(*phone.retainedUntil))
                                   : QStringLiteral("Its data has been removed");
    }
    return (phone.autoRenew ? QStringLiteral("Renews ") : QStringLiteral("Ends ")) + Fmt::unbroken(Fmt::date(phone.paidUntil)) +
           QStringLiteral(" · ") + Fmt::price(phone.termPrice());
}

// The order of the checks decides the line. Auto-renew being off comes before the balance, which
// says nothing useful while no charge is due; an unknown balance gives no line. After that, a
// shortfall below one cent reads as covered, and 250 cents reads as that price followed by
// "short".
std::optional<RenewalRow::Status> RenewalRow::statusOf(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents,
                                                       std::optional<qint64> balanceCents) {
    if (need == RenewalNeed::stopped) return std::nullopt;
    if (need == RenewalNeed::act && !phone.autoRenew) return Status{QStringLiteral("Auto-renew off"), &AppColors::warning, true};
    if (!balanceCents) return std::nullopt;
    if (shortfallCents < 1) return Status{QStringLiteral("Balance covers it"), &AppColors::online, false};
    return Status{renewalCents(shortfallCents) + QStringLiteral(" short"), &AppColors::warning, true};
}

RenewalRow::RenewalRow(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents,
                       std::optional<qint64> balanceCents, Actions actions, QWidget* parent)
    : PressScale(renewalRowPressFactor, parent), actions_(std::move(actions)), need_(need),
      statusColor_(&AppColors::textMuted) {
    auto* face = new QWidget;
    line_ = new QHBoxLayout(face);
    // Inside the panel's 4 px: the ring ends 66 px in, where the panel's dividers start.
    line_->setContentsMargins(renewalRowPadLeft, renewalRowPadY, renewalRowPadRight, renewalRowPadY);
    line_->setSpacing(10);
    ring_ = new CountdownRing(phone, toneOf(need), CountdownRing::defaultSize, face);
    line_->addWidget(ring_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts_ = texts;
    texts->setSpacing(2);
    name_ = new StyledText(phone.name, [] { return AppText::displayStyle(600, renewalRowNamePx, renewalRowNameLinePx).withColor(&AppColors::textPrimary); },
                           false, face);
    texts->addWidget(name_);
    // In a narrow column the price takes a second line rather than cutting the date.
    dates_ = new StyledText(QString(), [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, false, face);
    dates_->setWrapByLines(true);
    texts->addWidget(dates_);
    statusRow_ = new QWidget(face);
    auto* statusLine = new QHBoxLayout(statusRow_);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(4);
    statusIcon_ = new AppIcon(renewalAlertIcon, renewalRowStatusIconPx, statusColor_, statusRow_);
    statusLine->addWidget(statusIcon_);
    // The style reads statusColor_ through this each time it is asked for, so setPhone has to set
    // the colour before it refreshes the text.
    status_ = new StyledText(QString(), [this] { return AppText::bodyXs().withWeight(600).withColor(statusColor_); }, false,
                             statusRow_);
    statusLine->addWidget(status_, 1);
    texts->addWidget(statusRow_);
    // Two lines or three, the block sits in the middle beside the ring rather than spread over it.
    texts->insertStretch(0);
    texts->addStretch();
    line_->addLayout(texts, 1);

    dismiss_ = new AppIconButton(AppIcons::close, {}, QString(), renewalDismissBox, renewalDismissIcon, {}, face);
    dismiss_->setBackground(QColor(Qt::transparent));
    dismiss_->setBorderColor(std::nullopt);
    dismiss_->setIconColor(&AppColors::textMuted);
    // The button hands itself over: the panel anchors its "Not now" / "Never" menu there.
    dismiss_->setTapAction([this] {
        if (actions_.dismiss) actions_.dismiss(dismiss_);
    });
    line_->addWidget(dismiss_, 0, Qt::AlignVCenter);

    setContent(face);
    // A tap anywhere on the row runs the same callback as the "Renew" pill.
    setTapAction([this] {
        if (actions_.open) actions_.open();
    });
    // Must stay last: it fills the text widgets, and placePill inserts the pill in front of
    // dismiss_, so all of them have to exist by now.
    setPhone(phone, need, shortfallCents, balanceCents);
}

// Returns whether anything the row shows or acts on changed, and leaves the widgets alone if not.
// From 110 down to 70 minutes left the countdown stays "1h left", so the row reports no change,
// while the ring has already been given the new reading.
bool RenewalRow::setPhone(const RozorOdive& phone, RenewalNeed need, qint64 shortfallCents,
                          std::optional<qint64> balanceCents) {
    const ColorRef tone = toneOf(need);
    ring_->setPhone(phone, tone);
    const std::optional<Status> status = statusOf(phone, need, shortfallCents, balanceCents);
    // The shortfall is compared on its own as well as through the status text, because the top-up
    // action carries the amount.
    Face face{need, phone.name, datesOf(phone), status, shortfallCents, ring_->accessibleName()};
    if (face == face_) return false;
    need_ = need;
    name_->setText(phone.name);
    dates_->setText(face.dates);
    // Moved from here, so face must not be read below; status is a separate copy and stays usable.
    face_ = std::move(face);
    statusColor_ = status ? status->color : ColorRef(&AppColors::textMuted);
    statusIcon_->setSpec(status && !status->alert ? AppIcons::check : renewalAlertIcon);
    statusIcon_->setColor(statusColor_);
    status_->setText(status ? status->text : QString());
    status_->update();
    statusRow_->setVisible(status.has_value());
    placePill(need, shortfallCents);
    // The panel asks the height for a width before the layouts have run again: a status line
    // shown or hidden, or a date line wrapped anew, must count in that answer.
    texts_->invalidate();
    line_->invalidate();
    const QString hide = QStringLiteral("Hide ") + phone.name;
    dismiss_->setSemanticLabel(hide);

    // One node for the row: name, countdown, dates and status read together.
    QString label = phone.name + QStringLiteral(", ") + ring_->accessibleName() + QStringLiteral(", ") + dates_->text();
    if (status) label += QStringLiteral(", ") + status->text;
    setSemanticLabel(label);
    setAccessibleName(label);
    return true;
}

// Puts the right pill in the row, or none: no need means no pill, and neither does a top-up when
// the panel gave no callback for it.
void RenewalRow::placePill(RenewalNeed need, qint64 shortfallCents) {
    QString label;
    if (need == RenewalNeed::stopped || need == RenewalNeed::act) label = QStringLiteral("Renew");
    else if (need == RenewalNeed::topUp && actions_.topUp) label = QStringLiteral("Top up");
    const ColorRef tone = toneOf(need);
    // A pill that stays as it was is kept, so a rebuild does not cut a press short.
    if (pill_ && pill_->label() == label && pill_->tone() == tone && pillShortfall_ == shortfallCents) return;
    if (pill_) {
        // Later: the old pill may be the one whose press led here.
        line_->removeWidget(pill_);
        pill_->hide();
        pill_->deleteLater();
        pill_ = nullptr;
    }
    // Remembered because the top-up action captures the amount by value: a new shortfall needs a
    // new pill even when label and tone stay the same.
    pillShortfall_ = shortfallCents;
    if (label.isEmpty()) return;
    PressScale::Action action;
    if (need == RenewalNeed::topUp) {
        // Needs no check for an empty callback: without one the label is empty and the function
        // has already returned.
        action = [this, shortfallCents] { actions_.topUp(shortfallCents); };
    } else {
        action = [this] {
            if (actions_.open) actions_.open();
        };
    }
    pill_ = new RenewalPill(label, tone, std::move(action), line_->parentWidget());
    // Inserted at the dismiss button's index, which keeps that button last in the row.
    line_->insertWidget(line_->indexOf(dismiss_), pill_, 0, Qt::AlignVCenter);
    // Shown now, not when the layout would show it later: the height the panel asks for next
    // must leave the pill its room.
    pill_->show();
}

int RenewalRow::heightForWidth(int width) const {
    // The height follows the wrapped date line at this width, but never drops below the layout's
    // minimum.
    const int laid = line_->totalHeightForWidth(width);
    return std::max(laid, line_->totalMinimumSize().height());
}

QString RenewalRow::nameText() const { return name_->text(); }
QString RenewalRow::datesText() const { return dates_->text(); }
// isHidden looks at the status line's own flag, so the text is also right while the row or the
// panel around it is not on screen; isVisible would be false then.
QString RenewalRow::statusText() const { return statusRow_->isHidden() ? QString() : status_->text(); }
