/*
 * Scores a typed password from 0 to 3 and shows the score as three small bars with a label.
 * PasswordStrength::of works out the score; setPassword keeps the old and the new result side by
 * side and runs a tween from 0 to 1. The bars store no colours: each repaint asks the meter's
 * barColor, which blends the two results by the tween's current value.
 */
#include "signin/password_strength.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr std::chrono::milliseconds colorChange{120};
constexpr qreal barsWidth = 120;
const QString symbols = QStringLiteral("\"!@#$%^&*(),.?:{}|<>_-");

}  // namespace

PasswordStrength PasswordStrength::of(const QString& password) {
    bool upper = false, lower = false, digitOrSymbol = false;
    for (const QChar c : password) {
        if (c >= u'A' && c <= u'Z') upper = true;
        else if (c >= u'a' && c <= u'z') lower = true;
        else if ((c >= u'0' && c <= u'9') || symbols.contains(c)) digitOrSymbol = true;
    }
    // Each test adds 0 or 1: "abc" scores 0, "abcdefgh" 1, "abcdefg1" 2 and "Abcdefg1" 3. Letters
    // outside A-Z and a-z set no flag but still count towards the length.
    const int score = int(password.size() >= 8) + int(upper && lower) + int(digitOrSymbol);
    switch (score) {
    case 1: return {1, QStringLiteral("Weak password"), &AppColors::warning};
    case 2: return {2, QStringLiteral("Good password"), &AppColors::online};
    case 3: return {3, QStringLiteral("Strong password"), &AppColors::online};
    default: return {};
    }
}

class PasswordStrengthMeter::Bars final : public QWidget {
public:
    explicit Bars(PasswordStrengthMeter* meter) : QWidget(meter), meter_(meter) {
        setFixedSize(int(barsWidth), int(barHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Gaps lie only between bars, so each bar is (120 - 2 * 5) / 3, about 36.7 pixels wide.
        const qreal width = (this->width() - (bars - 1) * barGap) / bars;
        for (int i = 0; i < bars; ++i) {
            p.setBrush(meter_->barColor(i));
            p.drawRoundedRect(QRectF(i * (width + barGap), 0, width, barHeight), barHeight / 2, barHeight / 2);
        }
    }

private:
    PasswordStrengthMeter* meter_;
};

PasswordStrengthMeter::PasswordStrengthMeter(QWidget* parent)
    : QWidget(parent), change_(new Tween(1, colorChange, QEasingCurve::OutCubic, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(labelGap);
    bars_ = new Bars(this);
    row->addWidget(bars_, 0, Qt::AlignVCenter);
    label_ = new StyledText(QString(), [this] { return AppText::caption().withColor(strength_.color); });
    row->addWidget(label_, 1, Qt::AlignVCenter);
    connect(change_, &Tween::changed, bars_, qOverload<>(&QWidget::update));
}

void PasswordStrengthMeter::setPassword(const QString& password) {
    const PasswordStrength next = PasswordStrength::of(password);
    // Equal scores share label and colour, so further typing within one score must not restart the
    // blend.
    if (next.score == strength_.score) return;
    previous_ = strength_;
    strength_ = next;
    label_->setText(strength_.label);
    change_->jumpTo(0);
    change_->animateTo(1, isVisible());
    bars_->update();
}

QString PasswordStrengthMeter::labelText() const { return label_->text(); }

QColor PasswordStrengthMeter::barColor(int index) const {
    // From score 1 to 3, bar 0 blends from warning to online, while bars 1 and 2 blend from the
    // track colour.
    const auto colorAt = [index](const PasswordStrength& s) {
        return index < s.score ? s.color.resolve() : AppColors::track();
    };
    return AppColors::lerp(colorAt(previous_), colorAt(strength_), change_->value());
}

