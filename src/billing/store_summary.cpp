/*
 * Holds the summary pieces around the store's choices: the bottom bar with the order and its
 * price, the framed panel of the side column, and the wallet card. The bar and the panel are
 * passive and show what their owner last handed them. The wallet card also listens to the app
 * state, so its balance changes without the store screen's help, while set() only tells it which
 * plan and term to pass on to the wallet sheet.
 */
#include "billing/store_summary.h"

#include "billing/checkout_parts.h"
#include "billing/top_up_sheet.h"
#include "billing/wallet_sheet.h"
#include "records/api_coupon_preview.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int summaryPriceWidth = 130;
constexpr int summaryPadding = 14;
constexpr int addFundsDisc = 18;
constexpr qreal addFundsPlus = 10;
constexpr qreal addFundsOutlineOpacity = 0.45;

// The "Add funds" pill's plus: a small accent disc.
class AddFundsDisc final : public QWidget {
public:
    explicit AddFundsDisc(QWidget* parent) : QWidget(parent) { setFixedSize(addFundsDisc, addFundsDisc); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::accent());
        p.drawEllipse(QRectF(rect()));
        // Centres the 10 px plus in the 18 px disc: the centre is (9, 9), less 5 each way, so the
        // glyph runs from 4 to 14 on both axes.
        const QRectF glyph(QRectF(rect()).center() - QPointF(addFundsPlus / 2, addFundsPlus / 2), QSizeF(addFundsPlus, addFundsPlus));
        IconPainter::paint(p, AppIcons::plus, glyph, AppColors::onAccent());
    }
};

// The pill itself: an accent outline, softened, around the disc and the label.
class AddFundsFace final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor outline = AppColors::accent();
        // Scales the accent's own alpha instead of replacing it, so an opaque accent ends at 0.45
        // and a translucent one stays fainter in proportion.
        outline.setAlphaF(outline.alphaF() * addFundsOutlineOpacity);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path, so the box is drawn in by half a pixel to keep the
        // whole stroke inside the widget. Half the height as the radius makes the ends round.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

}  // namespace

// Builds the bar with empty texts that set() fills in. The button comes from the caller, who keeps
// setting its label and state; the bar only gives it a place under the summary.
SummaryBar::SummaryBar(QWidget* button, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(summaryPadding, summaryPadding, summaryPadding, summaryPadding);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    title_ = new StyledText({}, [] { return AppText::displaySm().withWeight(600).withSize(16); }, false, this);
    left->addWidget(title_);
    renewal_ = new StyledText({}, [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, false, this);
    left->addWidget(renewal_);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    icon_ = new AppIcon(AppIcons::check, 12, &AppColors::online, this);
    line->addWidget(icon_, 0, Qt::AlignVCenter);
    availability_ = new StyledText({}, [this] {
        // Read whenever the style is asked for, so set() changes available_ and repaints, with no
        // need to replace the style.
        return AppText::bodyXs().withColor(available_ ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning));
    }, true, this);
    line->addWidget(availability_, 1);
    left->addLayout(line);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    price_ = new TermPrice(Plan{}, BillingTerm::month, [] {
        AppTextStyle style = AppText::dataM().withSize(20);
        style.tabular = true;
        return style;
    }, this);
    // The cap keeps a long price from squeezing the title and the availability line, which take
    // the remaining width.
    price_->setMaximumWidth(summaryPriceWidth);
    right->addWidget(price_, 0, Qt::AlignRight);
    right->addWidget(new StyledText(QStringLiteral("Due today"), [] { return AppText::bodyXs().withColor(&AppColors::textMuted); },
                                    false, this),
                     0, Qt::AlignRight);
    row->addLayout(right);
    column->addLayout(row);
    column->addWidget(button);
}

QString SummaryBar::availability(const Plan& plan, bool outOfStockEverywhere, const std::optional<Region>& region, bool inStock) {
    // The order of the checks is the order of precedence. Being out everywhere hides any single
    // region's state; no region means there is nothing to name; then comes stock in the region.
    // After that an open region explains that this plan has run out there, and a closed one gives
    // its own message, or a general line if it has none.
    if (outOfStockEverywhere)
        return QStringLiteral("%1 is out of stock in every region right now. Another plan may be in stock, or check back soon.").arg(plan.name);
    if (!region) return QStringLiteral("No server has room right now");
    if (inStock) return QStringLiteral("In stock in %1").arg(region->name);
    if (region->available) return region->name + QStringLiteral(": ") + region->outOfStockText(plan);
    return region->name + QStringLiteral(": ") + region->unavailableMessage.value_or(QStringLiteral("No servers available right now"));
}

void SummaryBar::set(const Plan& plan, BillingTerm term, bool outOfStockEverywhere, const std::optional<Region>& region, bool inStock) {
    title_->setText(plan.name + QStringLiteral(" · ") + term.label());
    renewal_->setText(renewalLine(std::nullopt, plan, term));
    // Both conditions are needed so that the icon and colour cannot show success beside the
    // out-of-stock text, which availability() puts first.
    const bool available = inStock && !outOfStockEverywhere;
    available_ = available;
    icon_->setSpec(available ? AppIcons::check : AppIcons::exclaim);
    icon_->setColor(available ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning));
    availability_->setText(availability(plan, outOfStockEverywhere, region, inStock));
    // The colour comes from available_ and not from the text, so a repaint is asked for
    // explicitly.
    availability_->update();
    price_->set(plan, term);
}

QString SummaryBar::availabilityText() const { return availability_->text(); }
QString SummaryBar::titleText() const { return title_->text(); }

void SummaryBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface1());
    p.setPen(QPen(AppColors::divider(), 1));
    // At y = 0.5 the 1 px line covers exactly the top pixel row instead of straddling two.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

SummaryPanel::SummaryPanel(QWidget* child, int padding, QWidget* parent) : QWidget(parent), padding_(padding) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
}

void SummaryPanel::setFramed(bool framed) {
    // The store screen calls this on each refresh, so an unchanged frame must cost neither a
    // layout nor a paint.
    if (framed == framed_) return;
    framed_ = framed;
    // Without its frame the panel gives up its padding too, so a child that is a card itself fills
    // the full width. padding_ keeps the original value for the way back: 16 becomes 0, then 16
    // again.
    const int padding = framed ? padding_ : 0;
    layout()->setContentsMargins(padding, padding, padding, padding);
    update();
}

void SummaryPanel::paintEvent(QPaintEvent*) {
    if (!framed_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::sheen(AppColors::navSurface(), 0.02));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

WalletCard::WalletCard(AppState& state, QWidget* parent) : QWidget(parent), state_(&state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    balance_ = new PressScale(0.98, this);
    auto* face = new QWidget;
    auto* faceRow = new QHBoxLayout(face);
    faceRow->setContentsMargins(0, 0, 0, 0);
    faceRow->addWidget(new AppIcon(AppIcons::wallet, 20, &AppColors::accent, face));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new StyledText(QStringLiteral("Balance"), [] { return AppText::caption().withColor(&AppColors::textMuted); }, false, face));
    amount_ = new StyledText({}, [] { return AppText::dataM().withSize(18); }, false, face);
    texts->addWidget(amount_);
    faceRow->addLayout(texts, 1);
    balance_->setContent(face);
    // Reads plan_ and term_ when pressed, so the sheet opens with whatever set() stored last.
    balance_->setTapAction([this] { detach(showWalletSheet(this, plan_, term_), QStringLiteral("billing[store]")); });
    row->addWidget(balance_, 1);
    addFunds_ = new PressScale(0.97, this);
    auto* pill = new AddFundsFace;
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(6, 6, 12, 6);
    pillRow->setSpacing(6);
    pillRow->addWidget(new AddFundsDisc(pill));
    pillRow->addWidget(new StyledText(QStringLiteral("Add funds"), [] { return AppText::labelStrong().withColor(&AppColors::accent); },
                                      false, pill));
    addFunds_->setContent(pill);
    addFunds_->setSemanticLabel(QStringLiteral("Add funds"));
    addFunds_->setTapAction([this] { detach(showTopUpSheet(this), QStringLiteral("billing[store]")); });
    row->addWidget(addFunds_, 0, Qt::AlignVCenter);
    // The balance and whether the wallet is open.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::wallet)) refresh();
    });
    // The signal reports later changes only, so the first balance and visibility are read here.
    refresh();
}

void WalletCard::set(const Plan& plan, BillingTerm term) {
    // Nothing is redrawn, as neither the plan nor the term appears on the card.
    plan_ = plan;
    term_ = term;
}

bool WalletCard::wanted() const {
    // A wallet that is open but whose balance has not been read yet does not count, so the card
    // never shows a made-up zero. A balance that really is 0 has a value and does show.
    return state_ && state_->wallet().walletAvailable() && state_->wallet().walletCents().has_value();
}

void WalletCard::refresh() {
    const bool show = wanted();
    setVisible(show);
    // Must come before the balance is dereferenced, since wanted() is what guarantees that it has
    // a value.
    if (!show) return;
    // Dividing by 100.0 and not by 100 keeps the cents: 1250 becomes 12.5, where whole-number
    // division would give 12.
    amount_->setText(Fmt::price(*state_->wallet().walletCents() / 100.0));
    // Taken from the amount just set, so the spoken balance matches the one on screen.
    balance_->setSemanticLabel(QStringLiteral("Wallet, ") + amount_->text());
}
