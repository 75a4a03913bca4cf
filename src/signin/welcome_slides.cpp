#include "signin/welcome_slides.h"

#include "models/plan.h"
#include "state/app_scope.h"
#include "state/catalogue_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/reduced_motion.h"
#include "util/fmt.h"
#include "widgets/device_artwork.h"
#include "widgets/meter_bar.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

constexpr int slideInset = 28;
constexpr int artTitleGap = 26;
constexpr int titleTextGap = 10;
constexpr int textBottom = 12;
constexpr int lowestArt = 140;
constexpr int tallestArt = 250;
constexpr qreal titleSize = 26;
constexpr qreal titleLine = 32.0 / 26;
constexpr qreal textLine = 1.45;

AppTextStyle slideTitle() { return AppText::title().withSize(titleSize).withHeight(titleLine); }
AppTextStyle slideText() { return AppText::bodySm().withHeight(textLine); }

// Floating phone.
constexpr QSizeF cloudArea{300, 250};
constexpr qreal cloudAlpha = 0.1;
constexpr QSizeF floatShadow{90, 14};
constexpr qreal floatShadowAbove = 22;
constexpr qreal floatShadowAlpha = 0.08;
constexpr QSize floatPhone{104, 194};

// Never sleeps.
constexpr QSize nightPhone{96, 180};
constexpr int nightGap = 18;
constexpr int nightColumn = 150;
constexpr int activityGap = 10;
constexpr int statusGap = 14;
constexpr qreal activityRadius = 14;
constexpr QMargins activityPadding{10, 8, 10, 9};
constexpr qreal activityIcon = 12;
constexpr qreal activityCheck = 11;
constexpr int activityMeterGap = 6;
constexpr qreal activityMeter = 4;
constexpr qreal activityLabelSize = 11;
constexpr qreal nightDot = 7;
constexpr auto nightPulse = 1400ms;

// Pay for days.
constexpr int cardWidth = 250;
constexpr QMargins cardPadding{16, 14, 16, 14};
constexpr qreal cardRadius = 18;
constexpr int cardGap = 12;
constexpr qreal cardIcon = 13;
constexpr int cells = 28;
constexpr int cellsPerRow = 7;
constexpr qreal cellGap = 6;
constexpr qreal cellRadius = 5;
constexpr auto cellFade = 200ms;
constexpr qreal chargeSize = 11.5;
constexpr qreal daysFill = 0.66;
constexpr int monthDays = 12;

}  // namespace

WelcomeLoop::WelcomeLoop(std::chrono::milliseconds period, std::function<void(qreal)> frame, QObject* parent)
    : QObject(parent), animation_(new QVariantAnimation(this)), frame_(std::move(frame)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(period.count()));
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { frame_(v.toReal()); });
    connect(&ReducedMotion::notifier(), &ReducedMotionNotifier::changed, this, &WelcomeLoop::follow);
}

void WelcomeLoop::setRunning(bool running) {
    wanted_ = running;
    follow();
}

bool WelcomeLoop::isRunning() const { return animation_->state() == QAbstractAnimation::Running; }

qreal WelcomeLoop::value() const {
    return animation_->state() == QAbstractAnimation::Stopped ? 0.0 : animation_->currentValue().toReal();
}

// A stopped loop keeps its frame: it pauses, and resumes from there.
void WelcomeLoop::follow() {
    const bool run = wanted_ && !ReducedMotion::enabled();
    switch (animation_->state()) {
    case QAbstractAnimation::Running:
        if (!run) animation_->pause();
        break;
    case QAbstractAnimation::Paused:
        if (run) animation_->resume();
        break;
    case QAbstractAnimation::Stopped:
        if (run) animation_->start();
        break;
    }
}

WelcomeArt::WelcomeArt(std::chrono::milliseconds period, QWidget* parent)
    : QWidget(parent), loop_(new WelcomeLoop(period, [this](qreal t) {
          t_ = t;
          frame(t);
          update();
      }, this)) {
    setFixedSize(canvas);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WelcomeArt::setCurrent(bool current) {
    loop_->setRunning(current);
    currentChanged(current);
}

// Floating phone ------------------------------------------------------------------------------

FloatingPhoneArt::FloatingPhoneArt(QWidget* parent) : WelcomeArt(period, parent) {
    phone_ = new DeviceArtwork({.width = qreal(floatPhone.width()), .height = qreal(floatPhone.height()),
                                .detail = ArtworkDetail::clockAndDots, .tier = ArtworkTier::polished},
                               this);
    frame(0);
}

void FloatingPhoneArt::frame(qreal t) {
    const qreal s = std::sin(2 * std::numbers::pi * t);
    const qreal rest = (canvas.height() - floatPhone.height()) / 2.0;
    phone_->move((canvas.width() - floatPhone.width()) / 2, int(std::lround(rest - 10 - 9 * s)));
}

void FloatingPhoneArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal s = std::sin(2 * std::numbers::pi * t());
    const QPointF area((canvas.width() - cloudArea.width()) / 2, (canvas.height() - cloudArea.height()) / 2);
    const qreal w = cloudArea.width();
    const qreal h = cloudArea.height();
    struct Cloud {
        qreal x, y, radius, drift;
    };
    const Cloud clouds[] = {{0.30, 0.62, 46, 1}, {0.43, 0.55, 58, 1}, {0.58, 0.64, 44, 1},
                            {0.70, 0.74, 40, -1}, {0.55, 0.78, 50, -1}, {0.38, 0.80, 36, -1}};
    p.setBrush(AppColors::withAlpha(AppColors::accent(), cloudAlpha));
    for (const Cloud& c : clouds)
        p.drawEllipse(area + QPointF(c.x * w + 10 * s * c.drift, c.y * h), c.radius, c.radius);

    const QPointF centre(canvas.width() / 2.0, canvas.height() - floatShadowAbove - floatShadow.height() / 2);
    p.translate(centre);
    p.scale(1 - 0.12 * s, 1 - 0.12 * s);
    p.setBrush(AppColors::withAlpha(AppColors::textPrimary(), floatShadowAlpha));
    const qreal radius = floatShadow.height() / 2;
    p.drawRoundedRect(QRectF(QPointF(-floatShadow.width() / 2, -floatShadow.height() / 2), floatShadow), radius, radius);
}

// Never sleeps --------------------------------------------------------------------------------

struct NeverSleepsArt::Activity : QWidget {
    Activity(const IconSpec& icon, const QString& label, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(activityPadding);
        column->setSpacing(activityMeterGap);
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        this->icon = new AppIcon(icon, activityIcon, &AppColors::textMuted);
        this->label = new StyledText(label, [] { return AppText::footnote().withSize(activityLabelSize); });
        check = new AppIcon(AppIcons::check, activityCheck, &AppColors::online);
        row->addWidget(this->icon);
        row->addWidget(this->label, 1);
        row->addWidget(check);
        column->addLayout(row);
        meter = new MeterBar(0, activityMeter, &AppColors::accent);
        column->addWidget(meter);
        setFixedWidth(nightColumn);
        setProgress(0);
    }

    void setProgress(qreal value) {
        const bool done = value >= 1;
        icon->setColor(done ? ColorRef(&AppColors::online) : ColorRef(&AppColors::textMuted));
        // Kept in the row while hidden, so the label does not jump when the check appears.
        check->setVisible(done);
        meter->setValue(value);
        meter->setColor(done ? ColorRef(&AppColors::online) : ColorRef(&AppColors::accent));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::surface1());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), activityRadius, activityRadius);
    }

    AppIcon* icon;
    StyledText* label;
    AppIcon* check;
    MeterBar* meter;
};

NeverSleepsArt::NeverSleepsArt(QWidget* parent) : WelcomeArt(period, parent) {
    phone_ = new DeviceArtwork({.width = qreal(nightPhone.width()), .height = qreal(nightPhone.height()),
                                .detail = ArtworkDetail::clockAndDots, .tier = ArtworkTier::lifted},
                               this);
    const int left = (canvas.width() - nightPhone.width() - nightGap - nightColumn) / 2;
    phone_->move(left, (canvas.height() - nightPhone.height()) / 2);

    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rows_ << new Activity(AppIcons::download, QStringLiteral("Download"), column)
          << new Activity(AppIcons::sparkle, QStringLiteral("Daily reward"), column)
          << new Activity(AppIcons::chat, QStringLiteral("Signed in"), column);
    for (Activity* row : std::as_const(rows_)) {
        if (row != rows_.first()) layout->addSpacing(activityGap);
        layout->addWidget(row);
    }
    layout->addSpacing(statusGap);
    auto* status = new QHBoxLayout();
    status->setSpacing(7);
    dot_ = new StatusDot(&AppColors::online, nightDot, false, nightPulse);
    auto* line = new StyledText(QStringLiteral("Online, all night"),
                                [] { return AppText::caption().withWeight(600).withColor(&AppColors::online); });
    status->addWidget(dot_);
    status->addWidget(line, 1);
    layout->addLayout(status);
    column->setFixedWidth(nightColumn);
    column->adjustSize();
    column->move(left + nightPhone.width() + nightGap, (canvas.height() - column->height()) / 2);
    frame(0);
}

void NeverSleepsArt::frame(qreal t) {
    const int minute = std::clamp(int(std::floor(60 * t)), 0, 59);
    phone_->setClockText(QStringLiteral("4:%1").arg(minute, 2, 10, QLatin1Char('0')));
    const qreal progress[] = {std::clamp((t - 0.05) / 0.4, 0.0, 1.0), std::clamp((t - 0.3) / 0.4, 0.0, 1.0),
                              std::clamp((t - 0.55) / 0.35, 0.0, 1.0)};
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setProgress(progress[i]);
}

void NeverSleepsArt::currentChanged(bool current) { dot_->setPulse(current, nightPulse); }

// Pay for days ---------------------------------------------------------------------------------

class PayForDaysArt::Calendar : public QWidget {
public:
    explicit Calendar(QWidget* parent) : QWidget(parent) {
        for (int i = 0; i < cells; ++i) {
            auto* fill = new Tween(0, cellFade, Curves::easeOutCubic(), this);
            connect(fill, &Tween::changed, this, qOverload<>(&QWidget::update));
            fills_ << fill;
        }
    }

    static qreal cellSide(qreal width) { return (width - (cellsPerRow - 1) * cellGap) / cellsPerRow; }
    static int heightFor(int width) {
        const int rows = (cells + cellsPerRow - 1) / cellsPerRow;
        return int(std::ceil(rows * cellSide(width) + (rows - 1) * cellGap));
    }

    void setDays(int days, bool animate) {
        for (int i = 0; i < cells; ++i) fills_[i]->animateTo(i < days ? 1 : 0, animate);
    }
    // The colour of a cell as painted now.
    QColor cellColor(int i) const { return AppColors::lerp(AppColors::surface3(), AppColors::accent(), fills_[i]->value()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal side = cellSide(width());
        for (int i = 0; i < cells; ++i) {
            p.setBrush(cellColor(i));
            const QRectF cell((i % cellsPerRow) * (side + cellGap), (i / cellsPerRow) * (side + cellGap), side, side);
            p.drawRoundedRect(cell, cellRadius, cellRadius);
        }
    }

private:
    QList<Tween*> fills_;
};

namespace {

// The card behind the calendar.
class DaysCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::surface1());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    }
};

}  // namespace

PayForDaysArt::PayForDaysArt(QWidget* parent) : WelcomeArt(period, parent), card_(new DaysCard(this)) {
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(cardPadding);
    layout->setSpacing(cardGap);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new AppIcon(AppIcons::clock, cardIcon, &AppColors::textMuted));
    head->addWidget(new StyledText(QStringLiteral("This month"), &AppText::eyebrow));
    head->addStretch(1);
    count_ = new StyledText(QString(), [] { return AppText::monoXs().withColor(&AppColors::accent); });
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(count_);
    layout->addLayout(head);
    calendar_ = new Calendar(card_);
    const int inner = cardWidth - cardPadding.left() - cardPadding.right();
    calendar_->setFixedSize(inner, Calendar::heightFor(inner));
    layout->addWidget(calendar_);
    card_->setFixedWidth(cardWidth);
    card_->adjustSize();
    card_->move((canvas.width() - cardWidth) / 2, (canvas.height() - card_->height()) / 2);
    frame(0);
}

const Plan* PayForDaysArt::planOf(const QList<Plan>& plans) {
    for (const Plan& plan : plans)
        if (plan.id == u"cloud") return &plan;
    return plans.isEmpty() ? nullptr : &plans.first();
}

QString PayForDaysArt::chargeText() const { return charge_ ? charge_->text() : QString(); }

void PayForDaysArt::showEvent(QShowEvent* event) {
    WelcomeArt::showEvent(event);
    readPlan();
}

// Once, when first shown: the screen is in the window by then, under the state's scope.
void PayForDaysArt::readPlan() {
    if (planRead_) return;
    planRead_ = true;
    const Plan* plan = planOf(AppScope::read(this).catalogue().plans());
    if (!plan) return;
    monthlyCents_ = plan->monthlyCents;
    auto* charged = new QHBoxLayout();
    auto* label = new StyledText(QStringLiteral("Charged for"), [] { return AppText::caption().withSize(chargeSize); });
    charge_ = new StyledText(Fmt::price(double(chargeCents(monthlyCents_, std::max(days_, 0))) / 100),
                             [] { return AppText::dataM().withColor(&AppColors::accent); });
    charge_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    charged->addWidget(label, 1);
    charged->addWidget(charge_);
    static_cast<QVBoxLayout*>(card_->layout())->addLayout(charged);
    // Added to a card already on screen: hidden until shown, and a hidden widget takes no room.
    label->show();
    charge_->show();
    card_->layout()->activate();
    card_->adjustSize();
    card_->move((canvas.width() - cardWidth) / 2, (canvas.height() - card_->height()) / 2);
}

int PayForDaysArt::daysAt(qreal t) { return int(std::lround(std::clamp(t / daysFill, 0.0, 1.0) * monthDays)); }

qint64 PayForDaysArt::chargeCents(qint64 monthlyCents, int days) {
    return std::llround(double(monthlyCents) / 30.0 * days);
}

void PayForDaysArt::frame(qreal t) {
    const int days = daysAt(t);
    if (days == days_) return;
    const bool first = days_ < 0;
    days_ = days;
    count_->setText(QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days")));
    calendar_->setDays(days, !first);
    if (charge_) charge_->setText(Fmt::price(double(chargeCents(monthlyCents_, days)) / 100));
}

// Slide -----------------------------------------------------------------------------------------

WelcomeSlide::WelcomeSlide(const QString& title, const QString& text, WelcomeArt* art, QWidget* parent)
    : QWidget(parent), column_(new QWidget(this)), box_(new QWidget(column_)), art_(art),
      fit_(new ScaleFadeEffect(art)) {
    column_->setAttribute(Qt::WA_TransparentForMouseEvents);
    box_->setObjectName(QStringLiteral("illustration"));
    art_->setParent(box_);
    art_->setGraphicsEffect(fit_);
    title_ = new StyledText(title, slideTitle, true, column_);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text_ = new StyledText(text, slideText, true, column_);
    text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

int WelcomeSlide::illustrationHeightFor(int pageHeight) { return std::clamp(pageHeight / 2, lowestArt, tallestArt); }

void WelcomeSlide::resizeEvent(QResizeEvent*) { place(); }

void WelcomeSlide::place() {
    const int width = std::max(0, this->width() - 2 * slideInset);
    const int boxHeight = illustrationHeightFor(height());
    const int titleHeight = title_->heightForWidth(width);
    const int textHeight = text_->heightForWidth(width);
    const int total = boxHeight + artTitleGap + titleHeight + titleTextGap + textHeight + textBottom;
    scroll_ = std::clamp(scroll_, 0, std::max(0, total - height()));
    const int top = total <= height() ? (height() - total) / 2 : -scroll_;
    column_->setGeometry(slideInset, top, width, total);
    box_->setGeometry(0, 0, width, boxHeight);
    // Drawn on its canvas and shrunk to fit, never enlarged.
    const QSize canvas = WelcomeArt::canvas;
    fit_->setScale(std::min({1.0, qreal(width) / canvas.width(), qreal(boxHeight) / canvas.height()}));
    art_->move((width - canvas.width()) / 2, (boxHeight - canvas.height()) / 2);
    title_->setGeometry(0, boxHeight + artTitleGap, width, titleHeight);
    text_->setGeometry(0, title_->geometry().bottom() + 1 + titleTextGap, width, textHeight);
}

void WelcomeSlide::wheelEvent(QWheelEvent* event) {
    const int overflow = column_->height() - height();
    if (event->angleDelta().y() == 0 || overflow <= 0) {
        event->ignore();   // sideways: the pager's
        return;
    }
    scroll_ = std::clamp(scroll_ - event->angleDelta().y() / 2, 0, overflow);
    place();
    event->accept();
}
