/*
 * Draws the building blocks of an upgrade bill: cost lines, the wallet row, spec comparisons and
 * the out-of-stock badge. Most of them are filled once by their constructor and know nothing of
 * the account. The wallet row is the exception: it listens to AppState, works out its balance and
 * status again on session and wallet changes, and opens the top-up sheet when pressed. Pieces that
 * paint themselves measure and draw with the same text style, so their size hint fits what they
 * paint.
 */
#include "billing/upgrade_parts.h"

#include "billing/top_up_sheet.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal upgradeCostStrongValuePx = 18;
constexpr qreal upgradeJumpValuePx = 20;
constexpr int upgradeJumpGap = 2;
constexpr qreal upgradeBadgeBorderAlpha = 0.35;
constexpr int upgradeBadgePaddingX = 7;
constexpr int upgradeBadgePaddingY = 3;

// 599 cents are passed on as 5.99; an integer division would lose the cents.
QString upgradeCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// One line of muted text with a line through it: a value that no longer holds.
class StruckLine final : public QWidget {
public:
    // The text is painted by hand, so the accessible name is what gives it to assistive tools. The
    // fixed policy makes layouts use sizeHint() as the exact size.
    StruckLine(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const AppTextStyle style = lineStyle();
        // Rounded up so that fractions are not cut off, with one pixel to spare in width: an
        // advance of 40.2 gives 42.
        return {int(std::ceil(style.advance(text_))) + 1, int(std::ceil(style.lineHeight()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTextStyle style = lineStyle();
        style.drawLine(p, QRectF(rect()), text_);
        p.setPen(QPen(AppColors::textMuted(), 1));
        // The stroke ends with the text, not with the slightly wider widget. At a height of 17 the
        // middle is 8.5, so the one-pixel pen fills a single pixel row.
        const qreal middle = height() / 2.0;
        p.drawLine(QPointF(0, middle), QPointF(style.advance(text_), middle));
    }

private:
    // Shared by sizeHint() and paintEvent(); a different style in either would make the text and
    // its box disagree.
    static AppTextStyle lineStyle() { return AppText::bodyXs().withColor(&AppColors::textMuted); }
    QString text_;
};

}  // namespace

// ---- CostLine

CostLine::CostLine(const QString& label, const std::optional<QString>& note, const QString& value,
                   std::optional<ColorRef> valueColor, bool strong, QWidget* parent)
    : QWidget(parent), strong_(strong), valueColor_(valueColor.value_or(ColorRef(&AppColors::textPrimary))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    // A local copy lets the style functions capture the colour by value rather than through
    // `this`.
    const ColorRef color = valueColor_;
    const auto labelStyle = [strong] {
        return strong ? AppText::labelStrong().withWeight(700) : AppText::bodySm().withColor(&AppColors::textSecondary);
    };
    const auto valueStyle = [strong, color] {
        AppTextStyle style = strong ? AppText::dataM().withSize(upgradeCostStrongValuePx).withWeight(700) : AppText::dataS();
        // Digits of equal width keep the amounts of stacked lines in column.
        style.tabular = true;
        return style.withColor(color);
    };
    // The amount and the label's first line sit at the top of the row on one baseline: each
    // line box grows its even leading until its baseline falls where the lower one's does.
    const auto baseline = [](const AppTextStyle& style) {
        // Half of the spare height lies above the glyphs, then comes the ascent. With a line
        // height of 20, ascent 12 and descent 4 the baseline is at (20 - 16) / 2 + 12 = 14.
        const QFontMetricsF metrics = style.metrics();
        return (style.lineHeight() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    };
    const auto sharedLine = [labelStyle, valueStyle, baseline](AppTextStyle style) {
        const qreal shared = std::max(baseline(labelStyle()), baseline(valueStyle()));
        const QFontMetricsF metrics = style.metrics();
        // The baseline formula solved for the line height. Say the label's baseline is 14 (ascent
        // 12, descent 4) and the amount's 19 (ascent 17, descent 5, height 26). The label then
        // needs 2 * 19 - 12 + 4 = 30, while the amount gets 38 - 17 + 5 = 26, its own height
        // again. withHeight() takes a multiple of the font size, hence the division.
        return style.withHeight((2 * shared - metrics.ascent() + metrics.descent()) / style.pixelSize());
    };
    label_ = new StyledText(label, [labelStyle, sharedLine] { return sharedLine(labelStyle()); }, true, this);
    left->addWidget(label_);
    // Without a note, note_ stays null, which note() checks for.
    if (note) {
        note_ = new StyledText(*note, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, true, this);
        left->addWidget(note_);
    }
    row->addLayout(left, 1);
    value_ = new StyledText(value, [valueStyle, sharedLine] { return sharedLine(valueStyle()); }, false, this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_, 0, Qt::AlignTop | Qt::AlignRight);
    setAccessibleName(label + QStringLiteral(": ") + value);
}

QString CostLine::label() const { return label_->text(); }
QString CostLine::note() const { return note_ ? note_->text() : QString(); }
QString CostLine::value() const { return value_->text(); }

// ---- SpendRow

SpendRow::Status SpendRow::statusOf(std::optional<qint64> balanceCents, qint64 dueCents, bool canAddMoney) {
    // The order matters. An unknown balance is not a warning, and a negative one is caught before
    // the comparison, so a debt is worded as such even under a bill of zero. With 500 against 1299
    // the difference of 799 is shown as needed; a balance equal to the bill covers it.
    if (!balanceCents) return {QStringLiteral("Checking"), false};
    if (*balanceCents < 0) {
        return {canAddMoney ? QStringLiteral("Owed from a refund; add money to clear it") : QStringLiteral("Owed from a refund"),
                true};
    }
    if (*balanceCents < dueCents) {
        const QString more = QStringLiteral("+") + upgradeCents(dueCents - *balanceCents) + QStringLiteral(" more needed · ");
        return {more + (canAddMoney ? QStringLiteral("tap to add money") : QStringLiteral("adding money is not open right now")),
                true};
    }
    return {QStringLiteral("Covers this"), false};
}

SpendRow::SpendRow(AppState& state, qint64 dueCents, QWidget* parent)
    : QWidget(parent), state_(&state), due_(dueCents) {
    SettingsRow::Options options;
    options.label = QStringLiteral("Balance");
    options.valueStyle = AppText::mono();
    options.chevron = true;
    // No shortfall is passed, so the sheet opens at its default amount, not at what this bill
    // lacks. The tap handler cannot await, so the task is detached under a label.
    options.onTap = [this] { detach(showTopUpSheet(this), QStringLiteral("billing[upgrade]")); };
    row_ = new SettingsRow(options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    // The balance and whether money can be added.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::wallet)) refresh();
    });
    // Fills the row at once; otherwise it would stay blank until the first change arrives.
    refresh();
}

void SpendRow::refresh() {
    if (!state_) return;
    const WalletArea& wallet = state_->wallet();
    const std::optional<qint64> balance = wallet.walletCents();
    const QString value = balance ? upgradeCents(*balance) : QString();
    const Status status = statusOf(balance, due_, wallet.canAddMoney());
    // Kept beside the row because valueText() and status() answer from these copies.
    value_ = value;
    status_ = status;
    row_->setValue(value);
    row_->setStatus(status.text);
    // Set on every pass, also to none: otherwise the warning colour would remain after a top-up
    // covers the bill.
    row_->setStatusColor(status.warning ? std::optional<ColorRef>(&AppColors::warning) : std::nullopt);
}

// ---- SpecJump

SpecJump::SpecJump(const QString& label, const QString& value, const std::optional<QString>& previous, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(upgradeJumpGap);
    label_ = new StyledText(label, [] { return AppText::monoXs().withColor(&AppColors::textMuted); }, false, this);
    label_->setAlignment(Qt::AlignCenter);
    column->addWidget(label_, 0, Qt::AlignHCenter);
    value_ = new StyledText(value, [] {
        AppTextStyle style = AppText::dataM().withSize(upgradeJumpValuePx).withWeight(700);
        style.tabular = true;
        return style;
    }, false, this);
    value_->setAlignment(Qt::AlignCenter);
    column->addWidget(value_, 0, Qt::AlignHCenter);
    QString name = label + QStringLiteral(": ") + value;
    // Compares the texts as displayed, so an unchanged spec gets no struck line. Going from "4 GB"
    // to "8 GB" adds "was 4 GB" below the value and to the accessible name.
    if (previous && *previous != value) {
        was_ = QStringLiteral("was ") + *previous;
        column->addWidget(new StruckLine(was_, this), 0, Qt::AlignHCenter);
        name += QStringLiteral(", ") + was_;
    }
    // Takes up spare height at the bottom, so that specs placed side by side keep their labels
    // level even if only some have a struck line.
    column->addStretch(1);
    setAccessibleName(name);
}

QString SpecJump::label() const { return label_->text(); }
QString SpecJump::value() const { return value_->text(); }

// ---- OutOfStockBadge

OutOfStockBadge::OutOfStockBadge(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Out of stock"));
}

QSize OutOfStockBadge::sizeHint() const {
    const AppTextStyle style = AppText::monoXs();
    // The padding counts on both sides: a text 70.4 wide gives 71 + 14 = 85 pixels.
    return {int(std::ceil(style.advance(QString::fromLatin1(text)))) + 2 * upgradeBadgePaddingX,
            int(std::ceil(style.lineHeight())) + 2 * upgradeBadgePaddingY};
}

void OutOfStockBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen straddles the outline, so the box is drawn in by half a pixel on each side;
    // without that the outer half of the border would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = AppColors::warning();
    border.setAlphaF(upgradeBadgeBorderAlpha);
    p.setPen(QPen(border, 1));
    p.setBrush(AppColors::warningSoft());
    p.drawRoundedRect(box, 5, 5);
    // Centred in the whole widget, so the padding around the text comes entirely from sizeHint().
    AppText::monoXs().withColor(&AppColors::warning).drawLine(p, QRectF(rect()), QString::fromLatin1(text), Qt::AlignCenter);
}
