/*
 * Asks for a score from 1 to 5 and, once one is taken, turns the heading into thanks and locks the
 * buttons. A tap reaches choose(), which stores the score and calls refresh(true); setChosen()
 * stores a score from outside and calls refresh(false), which jumps to the end state. refresh()
 * turns chosen_ into button looks, tap actions, heading content and colours. The moving parts run
 * separately: each button springs and dims itself, the burst draws its ring, and the heading
 * blends its colours with fade_ and its content with swap_.
 */
#include "support/support_rating.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "widgets/haptics.h"
#include "widgets/press_scale.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/styled_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int buttonHeight = 44;
constexpr int buttonGap = 8;
constexpr qreal buttonRadius = 12;
constexpr qreal headingRadius = 12;
constexpr QMargins headingPadding{14, 10, 14, 10};
constexpr qreal thanksBorderAlpha = 0.28;
constexpr qreal burstFrom = 44;
constexpr qreal burstTo = 88;
constexpr qreal burstStartAlpha = 0.55;
constexpr int rowGap = 10;

AppTextStyle endLabel() { return AppText::interfaceStyle(400, 11.5, 14, ColorRef(&AppColors::textMuted)); }

}  // namespace

// One score: a rounded square, filled with the online colour once chosen.
class RatingButton final : public PressScale {
public:
    explicit RatingButton(int score) : PressScale(0.96), score_(score) {
        setSemanticLabel(QStringLiteral("%1 out of 5").arg(score));
        setAccessibleName(semanticLabel());
        setMinimumHeight(buttonHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        scale_ = new QVariantAnimation(this);
        scale_->setDuration(int(SupportRating::scaleIn.count()));
        QEasingCurve elastic(QEasingCurve::OutElastic);
        elastic.setPeriod(SupportRating::elasticPeriod);
        scale_->setEasingCurve(elastic);
        connect(scale_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        fade_ = new QVariantAnimation(this);
        fade_->setDuration(int(SupportRating::crossFade.count()));
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFaceOpacity(v.toReal()); });
    }
    int score() const { return score_; }

    // `animate` fades to the new opacity; `scaleIn` also springs a newly chosen score in.
    void setLook(bool chosen, bool other, bool animate, bool scaleIn) {
        const bool wasChosen = chosen_;
        chosen_ = chosen;
        // The spring needs a change from unchosen to chosen, so setting the same look again does
        // not restart it. Losing the choice stops it at once, while a button that stays chosen
        // keeps a spring in progress.
        if (chosen && !wasChosen && scaleIn) {
            scale_->setStartValue(SupportRating::scaleFrom);
            scale_->setEndValue(1.0);
            scale_->start();
        } else if (!chosen) {
            scale_->stop();
        }
        const qreal opacity = other ? SupportRating::othersOpacity : 1.0;
        // The fade starts from the opacity now on screen, so a change in the middle of one does
        // not jump. Otherwise a running fade is stopped first, or its next step would overwrite
        // the opacity set here.
        if (animate && opacity != faceOpacity()) {
            fade_->setStartValue(faceOpacity());
            fade_->setEndValue(opacity);
            fade_->start();
        } else {
            fade_->stop();
            setFaceOpacity(opacity);
        }
        update();
    }

protected:
    QSize faceSizeHint() const override { return {buttonHeight, buttonHeight}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        // The animation's value counts only while it runs. Before its first start it has none,
        // which would read as 0 and make the face vanish, and after an early stop it keeps a
        // partial scale.
        const qreal s = scale_->state() == QAbstractAnimation::Running ? scale_->currentValue().toReal() : 1.0;
        painter.translate(face.center());
        painter.scale(s, s);
        painter.translate(-face.center());
        const QRectF box = face.adjusted(0.5, 0.5, -0.5, -0.5);
        if (chosen_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::online());
        } else {
            painter.setPen(QPen(AppColors::divider(), 1));
            painter.setBrush(AppColors::surface2());
        }
        painter.drawRoundedRect(box, buttonRadius, buttonRadius);
        AppText::interfaceStyle(600, 15, 20, ColorRef(chosen_ ? &AppColors::bg : &AppColors::textPrimary))
            .drawLine(painter, face, QString::number(score_), Qt::AlignCenter);
    }

private:
    int score_;
    bool chosen_ = false;
    QVariantAnimation* scale_;
    QVariantAnimation* fade_;
};

// A ring that spreads from the chosen score and fades; it takes no input.
class RatingBurst final : public QWidget {
public:
    explicit RatingBurst(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        run_ = new QVariantAnimation(this);
        run_->setDuration(int(SupportRating::burst.count()));
        run_->setEasingCurve(Curves::easeOutCubic());
        run_->setStartValue(0.0);
        run_->setEndValue(1.0);
        connect(run_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(run_, &QVariantAnimation::finished, this, &QWidget::hide);
        hide();
    }
    // `centre` is in the parent's coordinates. The widget becomes an 88 by 88 square about it, so
    // a centre of (100, 60) puts its top left corner at (56, 16). Lowering it keeps the ring
    // behind the buttons, so it does not cover the scores.
    void fire(const QPoint& centre) {
        setGeometry(QRect(centre - QPoint(int(burstTo / 2), int(burstTo / 2)), QSize(int(burstTo), int(burstTo))));
        show();
        lower();
        run_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal t = run_->currentValue().toReal();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = burstFrom + (burstTo - burstFrom) * t;
        // The stroke thins from 2 to 1 as the ring grows, and half of it comes off the radius to
        // keep the outer edge within `side`. At t = 0.5 the side is 66, the stroke 1.5, the radius
        // 32.25 and the alpha 0.275.
        const qreal stroke = 2 - t;
        painter.setPen(QPen(AppColors::withAlpha(AppColors::online(), burstStartAlpha * (1 - t)), stroke));
        painter.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        painter.drawEllipse(c, side / 2 - stroke / 2, side / 2 - stroke / 2);
    }

private:
    QVariantAnimation* run_;
};

SupportRating::SupportRating(std::function<void(int)> onRate, QWidget* parent) : QWidget(parent), onRate_(std::move(onRate)) {
    setObjectName(QStringLiteral("supportRating"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(rowGap);
    heading_ = new QWidget;
    auto* head = new QHBoxLayout(heading_);
    head->setContentsMargins(headingPadding);
    heading_->setObjectName(QStringLiteral("ratingHeading"));
    check_ = new AppIcon(AppIcons::check, 16, &AppColors::online);
    head->addWidget(check_);
    ask_ = new StyledText(QStringLiteral("How did we do?"), [] { return AppText::labelStrong(); }, true);
    thanks_ = new StyledText(QStringLiteral("Thank you. Every rating is read by the team."),
                             [] { return AppText::labelStrong().withColor(AppColors::online()); }, true);
    head->addWidget(ask_, 1);
    head->addWidget(thanks_, 1);
    column->addWidget(heading_);
    auto* row = new QHBoxLayout;
    row->setSpacing(buttonGap);
    burst_ = new RatingBurst(this);
    for (int score = 1; score <= scores; ++score) {
        auto* button = new RatingButton(score);   // tappable from refresh() below
        buttons_.append(button);
        row->addWidget(button);
    }
    // Adding the row to the column makes this widget the parent of the buttons, so their geometry
    // is in the coordinates that the burst, also its child, is placed in.
    column->addLayout(row);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new StyledText(QStringLiteral("Not great"), [] { return endLabel(); }));
    ends->addStretch(1);
    ends->addWidget(new StyledText(QStringLiteral("Great"), [] { return endLabel(); }));
    column->addLayout(ends);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(int(crossFade.count()));
    fade_->setEasingCurve(Curves::easeOutCubic());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The new content fades in through an effect on the heading; the old one is a picture
    // taken just before the swap, painted beneath it by paintEvent.
    swap_ = new QVariantAnimation(this);
    swap_->setDuration(int(crossFade.count()));
    swap_->setStartValue(0.0);
    swap_->setEndValue(1.0);
    connect(swap_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(swap_, &QVariantAnimation::finished, this, [this] {
        leaving_ = {};
        update();
    });
    // The lambda reads swap_, so swap_ has to be created first. Outside a swap the heading has
    // full opacity.
    heading_->setGraphicsEffect(new ScaleFadeEffect(heading_, [this] {
        return ScaleFadeEffect::Look{.scale = 1, .opacity = swap_->state() == QAbstractAnimation::Running ? swap_->currentValue().toReal() : 1.0};
    }));
    refresh(false);
}

// The score is stored before refresh(), which reads it, and onRate_ runs last, when chosen()
// already gives the new score. If the callback passes that score to setChosen(), it returns early
// and the animations go on. While a score is held, further calls do nothing.
void SupportRating::choose(int score) {
    if (chosen_) return;
    // No click sound: the app has no way to play the system's, so the impact is the whole cue.
    Haptics::impact(HapticImpact::medium);
    chosen_ = score;
    refresh(true);
    // Reduced motion keeps the fades and drops only the movement: the scale-in and the burst.
    if (!ReducedMotion::enabled()) burst_->fire(buttons_.at(score - 1)->geometry().center());
    if (onRate_) onRate_(score);
}

// Does not call onRate_, which is for the user's own taps. An empty score brings back the question
// and the tap actions.
void SupportRating::setChosen(std::optional<int> score) {
    if (score == chosen_) return;
    chosen_ = score;
    refresh(false);
}

void SupportRating::refresh(bool animate) {
    const bool move = animate && !ReducedMotion::enabled();
    for (RatingButton* button : buttons_) {
        // With 3 chosen, button 3 gets `chosen` and the rest get `other`, which dims them to 0.45.
        // With none chosen both are false, so every button returns to full opacity.
        button->setLook(chosen_ == button->score(), chosen_ && chosen_ != button->score(), animate, move);
        const int score = button->score();
        if (chosen_) button->setTapAction({});
        else button->setTapAction([this, score] { choose(score); });
    }
    // Stopping a swap early does not emit finished, so the old picture is dropped here as well.
    swap_->stop();
    leaving_ = {};
    if (animate && isVisible()) {
        // The content alone, without the window's ground a plain grab would lay under it, and
        // not through the fading effect.
        leaving_ = QPixmap(heading_->size() * devicePixelRatioF());
        leaving_.setDevicePixelRatio(devicePixelRatioF());
        leaving_.fill(Qt::transparent);
        heading_->graphicsEffect()->setEnabled(false);
        heading_->render(&leaving_, {}, {}, QWidget::DrawChildren);
        heading_->graphicsEffect()->setEnabled(true);
    }
    // Visibility changes only after the picture is taken, since that must hold the old content.
    // Without a picture, as when the widget is hidden, the new content appears at once.
    ask_->setVisible(!chosen_);
    thanks_->setVisible(chosen_.has_value());
    check_->setVisible(chosen_.has_value());
    if (!leaving_.isNull()) swap_->start();
    fade_->stop();
    // The blend starts from the colour now shown. On the first call there is no value yet, so it
    // starts from the opposite end: 1 when nothing is chosen, going to 0.
    fade_->setStartValue(fade_->currentValue().isValid() ? fade_->currentValue().toReal() : (chosen_ ? 0.0 : 1.0));
    fade_->setEndValue(chosen_ ? 1.0 : 0.0);
    if (animate) {
        fade_->start();
    } else {
        fade_->setCurrentTime(fade_->duration());
    }
    update();
}

void SupportRating::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = fade_->currentValue().isValid() ? fade_->currentValue().toReal() : (chosen_ ? 1.0 : 0.0);
    const QColor ground = AppColors::lerp(AppColors::surface1(), AppColors::onlineSoft(), t);
    const QColor border = AppColors::lerp(AppColors::divider(), AppColors::withAlpha(AppColors::online(), thanksBorderAlpha), t);
    painter.setPen(QPen(border, 1));
    painter.setBrush(ground);
    // The heading's ground is painted here, by the parent and so beneath the heading's children.
    // It stays solid while the effect fades the content above it.
    painter.drawRoundedRect(QRectF(heading_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), headingRadius, headingRadius);
    if (!leaving_.isNull() && swap_->state() == QAbstractAnimation::Running) {
        painter.setOpacity(1 - swap_->currentValue().toReal());
        painter.drawPixmap(heading_->geometry().topLeft(), leaving_);
    }
}
