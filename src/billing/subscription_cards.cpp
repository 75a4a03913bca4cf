/*
 * Builds and fills the two status cards, one for a phone whose paid time runs and one for an
 * expired phone. Each constructor lays out empty texts once and wraps them in an AppCard; set()
 * then writes the phone's values into them and can be called again whenever the phone changes, so
 * a card says little before its first set(). Colours travel as ColorRef functions that are called
 * when needed, not as fixed values. Apart from the suspension line, which is kept as a string, the
 * text getters read back what the widgets show.
 */
#include "billing/subscription_cards.h"

#include "models/rozor_odive.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/fact_line.h"
#include "widgets/meter_bar.h"
#include "widgets/primary_button.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr QMargins cardPadding{20, 20, 20, 20};
constexpr int cardGap = 14;
constexpr qreal meterHeight = 7;
constexpr qreal pillDot = 6;
constexpr int pillPadX = 10;
constexpr int pillHeight = 24;
constexpr int pillGap = 6;
constexpr qreal expiredDot = 8;
constexpr int expiredDotGap = 10;
constexpr qreal expiredGroundAlpha = 0.07;
constexpr qreal expiredBorderAlpha = 0.22;
constexpr int renewHeight = 44;

// Functions and not constants, so a ColorRef to them works the tint out from the error colour at
// each call.
QColor expiredGround() { return AppColors::withAlpha(AppColors::error(), expiredGroundAlpha); }
QColor expiredBorder() { return AppColors::withAlpha(AppColors::error(), expiredBorderAlpha); }

// With a null holder the layout belongs to no widget yet: the caller has to add it to another
// layout, which then takes it over, as happens with `left`, `dotColumn` and `texts` below.
QVBoxLayout* cardColumn(QWidget* holder, int spacing) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The layout makes `self` the parent of the card, so the card goes when `self` goes.
QWidget* wrapInCard(QWidget* self, QWidget* content, const AppCard::Options& options) {
    auto* outer = cardColumn(self, 0);
    auto* card = new AppCard(content, options);
    outer->addWidget(card);
    return card;
}

// A round dot, painted: the cards' dots never pulse.
class CardDot : public QWidget {
public:
    CardDot(ColorRef color, qreal size, QWidget* parent = nullptr) : QWidget(parent), color_(color), size_(size) {
        // Rounded up, so a fractional diameter is not cut off at the right and bottom edges.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_());
        p.drawEllipse(QRectF(0, 0, size_, size_));
    }

private:
    ColorRef color_;
    qreal size_;
};

}  // namespace

// Whether the phone renews: a dot and a word on a soft ground of the dot's colour.
class ActiveCard::Pill : public QWidget {
public:
    // Fixed in both directions: the pill keeps exactly the size sizeHint() gives and does not
    // stretch with the row.
    explicit Pill(QWidget* parent = nullptr) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    void set(bool renews) {
        text_ = renews ? QStringLiteral("Active") : QStringLiteral("Ending");
        dot_ = renews ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning);
        ground_ = renews ? ColorRef(&AppColors::onlineSoft) : ColorRef(&AppColors::warningSoft);
        setAccessibleName(text_);
        // The two words differ in width, so the layout has to ask sizeHint() again; update() alone
        // would repaint the new word in the old width.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        // Padding, dot, gap and padding make 10 + 6 + 6 + 10 = 32 before the text. A text 37.4
        // wide gives 69.4, which is rounded up to 70.
        const qreal width = pillPadX * 2 + pillDot + pillGap + AppText::badge().advance(text_);
        return {int(std::ceil(width)), pillHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ground_());
        const QRectF box = QRectF(rect());
        // A radius of half the height, 12 for a height of 24, makes both ends full half circles.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setBrush(dot_());
        p.drawEllipse(QRectF(pillPadX, (box.height() - pillDot) / 2, pillDot, pillDot));
        const qreal x = pillPadX + pillDot + pillGap;
        // The text starts at 10 + 6 + 6 = 22. In a pill 70 wide its box is 70 - 22 - 10 + 1 = 39,
        // one pixel more than lies between the gap and the right padding.
        AppText::badge().withColor(dot_).drawLine(p, QRectF(x, 0, box.width() - x - pillPadX + 1, box.height()), text_);
    }

private:
    QString text_;
    ColorRef dot_ = &AppColors::online;
    ColorRef ground_ = &AppColors::onlineSoft;
};

// ---- ActiveCard

ActiveCard::ActiveCard(QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* column = cardColumn(content, cardGap);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* left = cardColumn(nullptr, 4);
    plan_ = new StyledText({}, [] { return AppText::monoXs().withColor(&AppColors::accent); });
    left->addWidget(plan_);
    auto* daysRow = new QHBoxLayout;
    daysRow->setContentsMargins(0, 0, 0, 0);
    daysRow->setSpacing(8);
    days_ = new StyledText({}, [] { return AppText::dataXL(); });
    remaining_ = new StyledText(QStringLiteral("days remaining"), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
    daysRow->addWidget(days_, 0, Qt::AlignBottom);
    daysRow->addWidget(remaining_, 0, Qt::AlignBottom);
    daysRow->addStretch(1);
    left->addLayout(daysRow);
    top->addLayout(left, 1);
    pill_ = new Pill;
    top->addWidget(pill_, 0, Qt::AlignTop);
    column->addLayout(top);

    meter_ = new MeterBar(0, meterHeight);
    column->addWidget(meter_);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    ends_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); });
    price_ = new StyledText({}, [] { return AppText::labelStrong(); });
    price_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(ends_, 1);
    bottom->addWidget(price_);
    column->addLayout(bottom);

    // Holds the suspension's fact line, made anew when its text changes.
    suspension_ = new QWidget;
    cardColumn(suspension_, 0);
    suspension_->setVisible(false);
    column->addWidget(suspension_);

    wrapInCard(this, content, {.padding = cardPadding, .raised = true, .face = ColorRef(&AppColors::surface1),
                               .border = ColorRef(&AppColors::border)});
}

// The smaller limit has to be tested first, or the warning branch would take its days as well. So
// 3 days and fewer, zero and negative counts included, give the error tone, 4 to 7 the warning
// tone and 8 or more the accent.
ColorRef ActiveCard::toneFor(int daysLeft) {
    if (daysLeft <= errorDays) return &AppColors::error;
    if (daysLeft <= warningDays) return &AppColors::warning;
    return &AppColors::accent;
}

// Empty unless the phone is suspended and carries a reason. sharedFrom picks the wording: someone
// using a shared phone is told what the owner has to settle, while the owner reads what to do,
// with the phone's name filled in. A value that matches no case falls out of the switch to the
// empty string.
QString ActiveCard::suspensionLine(const RozorOdive& phone) {
    if (phone.status != DeviceStatus::suspended || !phone.suspensionReason) return {};
    const bool shared = phone.sharedFrom.has_value();
    switch (*phone.suspensionReason) {
    case SuspensionReason::walletOwing:
        return shared ? QStringLiteral("Stopped: the owner's balance is not paid.")
                      : QStringLiteral("Stopped: your balance is not paid. Add money and %1 starts again on its own. "
                                       "Extending does not restart it.")
                            .arg(phone.name);
    case SuspensionReason::dunningExhausted:
        return shared ? QStringLiteral("Stopped: the renewal was not paid. The owner can extend it to start it again.")
                      : QStringLiteral("Stopped: the renewal was not paid. Add money, then extend below and %1 starts again.")
                            .arg(phone.name);
    }
    return {};
}

void ActiveCard::set(const RozorOdive& phone) {
    tone_ = toneFor(phone.daysLeft);
    plan_->setText(phone.plan.name.toUpper() + QStringLiteral(" PLAN"));
    // "days remaining" for every count, one included.
    days_->setText(QString::number(phone.daysLeft));
    // Has to follow days_->setText(), because daysText() reads the number back from that widget.
    setAccessibleDescription(daysText());
    pill_->set(phone.autoRenew);
    meter_->setColor(tone_);
    meter_->setValue(phone.cycleFraction());
    const QString date = Fmt::dateLong(phone.paidUntil);
    ends_->setText(phone.autoRenew ? QStringLiteral("Renews ") + date : QStringLiteral("Ends ") + date);
    // The price is held in cents and divided for display: 999 becomes 9.99, then a slash and the
    // term's short label follow.
    price_->setText(Fmt::price(phone.termPriceCents() / 100.0) + u'/' + phone.term.shortLabel());
    const QString stopped = suspensionLine(phone);
    // The fact line is replaced only when its text differs from the last one shown. addWidget()
    // made the old line a direct child of suspension_, which is how findChild() gets hold of it;
    // when there was none, the delete of a null pointer does nothing.
    if (stopped != suspensionText_) {
        suspensionText_ = stopped;
        delete suspension_->findChild<FactLine*>(QString(), Qt::FindDirectChildrenOnly);
        if (!stopped.isEmpty()) suspension_->layout()->addWidget(new FactLine(stopped, AppIcons::exclaim, &AppColors::warning));
    }
    suspension_->setVisible(!stopped.isEmpty());
}

QString ActiveCard::planText() const { return plan_->text(); }
QString ActiveCard::daysText() const { return days_->text() + u' ' + remaining_->text(); }
QString ActiveCard::pillText() const { return pill_->text(); }
QString ActiveCard::endText() const { return ends_->text(); }
QString ActiveCard::priceText() const { return price_->text(); }
// isVisibleTo(this) asks whether the line would show once the card does, so the answer is right
// even while the card itself is still hidden.
QString ActiveCard::suspensionText() const { return suspension_->isVisibleTo(this) ? suspensionText_ : QString(); }

// ---- ExpiredCard

ExpiredCard::ExpiredCard(std::function<void()> onRenew, QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    auto* column = cardColumn(content, cardGap);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(expiredDotGap);
    auto* dotColumn = cardColumn(nullptr, 0);
    // Sets the dot 6 lower than the top of the texts; the stretch under it keeps it up beside the
    // headline when the texts wrap over several lines.
    dotColumn->setContentsMargins(0, 6, 0, 0);
    dotColumn->addWidget(new CardDot(&AppColors::error, expiredDot));
    dotColumn->addStretch(1);
    top->addLayout(dotColumn);
    auto* texts = cardColumn(nullptr, 4);
    headline_ = new StyledText({}, [] { return AppText::labelLg(); }, true);
    retention_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    texts->addWidget(headline_);
    texts->addWidget(retention_);
    top->addLayout(texts, 1);
    column->addLayout(top);
    // Made without a label: set() writes one, since it carries the phone's price.
    renew_ = new PrimaryButton({}, std::move(onRenew));
    renew_->setColor(&AppColors::error);
    renew_->setFullWidth(true);
    renew_->setButtonHeight(renewHeight);
    column->addWidget(renew_);
    wrapInCard(this, content, {.padding = cardPadding, .raised = false, .face = ColorRef(&expiredGround),
                               .border = ColorRef(&expiredBorder)});
}

void ExpiredCard::set(const RozorOdive& phone, bool canRenew) {
    headline_->setText(phone.name + QStringLiteral(": subscription expired"));
    // retainedUntil decides the sentence: with a date the data is still kept until then, and
    // without one it counts as removed. The date is read only in the first case, where it is known
    // to exist.
    retention_->setText(phone.retainedUntil
                            ? QStringLiteral("Your device and data will be retained until %1.").arg(Fmt::dateLong(*phone.retainedUntil))
                            : QStringLiteral("The data on this device has been removed. Renewing starts it fresh."));
    const QString label = QStringLiteral("Renew · ") + Fmt::price(phone.termPriceCents() / 100.0);
    // An unchanged label is left alone on repeated calls, while the enabled state is written each
    // time.
    if (renew_->label() != label) renew_->setLabel(label);
    renew_->setEnabled(canRenew);
}

QString ExpiredCard::headline() const { return headline_->text(); }
QString ExpiredCard::retentionText() const { return retention_->text(); }
