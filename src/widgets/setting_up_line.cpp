/*
 * Paints a line of set-up text above a progress bar: filled from the left when the percentage is
 * known, otherwise a segment that slides or rests. A looping animation supplies the position and
 * asks for a repaint at each step. Whatever can change the need for motion, such as a new phone
 * state, showing or the reduced motion setting, goes through follow(), which starts or stops it.
 */
#include "widgets/setting_up_line.h"

#include "models/rozor_odive.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Both sizeHint() and paintEvent() use these words, so the width asked for matches the text drawn.
// 45 gives "Setting up · 45%".
QString wordsFor(std::optional<int> percent) {
    return percent ? QStringLiteral("Setting up · %1%").arg(*percent) : QStringLiteral("Setting up…");
}

}  // namespace

AppTextStyle SettingUpLine::lineStyle() const { return AppText::monoXs().withColor(st_.color); }

SettingUpLine::SettingUpLine(const RozorOdive& phone, QWidget* parent, const style::SettingUpLine& st)
    : QWidget(parent), st_(st), slider_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider_->setDuration(int(st.slide.count()));
    slider_->setStartValue(0.0);
    slider_->setEndValue(1.0);
    slider_->setEasingCurve(Curves::easeInOut());
    // Loops until stopped, so follow() and hideEvent() have to end it.
    slider_->setLoopCount(-1);
    connect(slider_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &SettingUpLine::follow);
    setPhone(phone);
}

// percent_ has to be set before follow(), which reads it to decide whether the segment slides.
void SettingUpLine::setPhone(const RozorOdive& phone) {
    percent_ = phone.setUpPercent();
    setAccessibleName(spoken(percent_));
    follow();
    update();
}

QString SettingUpLine::words(const RozorOdive& phone) { return wordsFor(phone.setUpPercent()); }

// Spells out "percent" and leaves out the dot and ellipsis of the drawn words, as this text is for
// the accessible name.
QString SettingUpLine::spoken(std::optional<int> percent) {
    return percent ? QStringLiteral("Setting up, %1 percent").arg(*percent) : QStringLiteral("Setting up");
}

bool SettingUpLine::isSliding() const { return slider_->state() == QAbstractAnimation::Running; }

// Start and end as fractions of the track. 45 percent gives 0 to 0.45, and 120 is clamped to a
// full bar. With no percentage and a segment of 0.3, the start runs from 0 to 0.7, so the end
// stops at 1; at rest it is centred, 0.35 to 0.65.
std::pair<qreal, qreal> SettingUpLine::barSpan() const {
    if (percent_) return {0, std::clamp(*percent_, 0, 100) / 100.0};
    const qreal segment = st_.segment;
    const qreal start = isSliding() ? slider_->currentValue().toReal() * (1 - segment) : (1 - segment) / 2;
    return {start, start + segment};
}

QSize SettingUpLine::sizeHint() const {
    const AppTextStyle s = lineStyle();
    return {int(std::ceil(s.advance(wordsFor(percent_)))), int(std::ceil(s.lineHeight() + st_.barGap + st_.barHeight))};
}

void SettingUpLine::showEvent(QShowEvent*) { follow(); }
void SettingUpLine::hideEvent(QHideEvent*) { slider_->stop(); }

// The segment slides only while the percentage is unknown, the line is shown and motion allowed.
void SettingUpLine::follow() {
    // isVisible() is already true when showEvent() calls this, so showing the line can start the
    // slide.
    const bool wanted = !percent_ && isVisible() && !ReducedMotion::enabled();
    if (wanted && !isSliding())
        slider_->start();
    else if (!wanted)
        slider_->stop();
    // A stopped animation sends no more steps, so this repaint is what moves the segment to its
    // resting place.
    update();
}

void SettingUpLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppTextStyle s = lineStyle();
    const QString text = wordsFor(percent_);
    // One line, shrunk to fit rather than cut.
    if (const qreal advance = s.advance(text); advance > width() && advance > 0)
        s = s.withSize(s.size * width() / advance);
    // Measured from the unshrunk style, so the bar stays put when the text is made smaller: text
    // 120 wide in a width of 90 is drawn at three quarters of its size.
    const qreal lineHeight = std::ceil(lineStyle().lineHeight());
    s.drawLine(p, QRectF(0, 0, width(), lineHeight), text);

    const QRectF track(0, lineHeight + st_.barGap, width(), st_.barHeight);
    QPainterPath pill;
    pill.addRoundedRect(track, st_.barHeight / 2, st_.barHeight / 2);
    // The clip rounds the track and the fill alike, so a short fill still follows the pill's end.
    p.setClipPath(pill);
    p.fillRect(track, st_.track.resolve());
    const auto [from, to] = barSpan();
    p.fillRect(QRectF(track.left() + from * track.width(), track.top(), (to - from) * track.width(), st_.barHeight),
               st_.color.resolve());
}
