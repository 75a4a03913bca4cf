/*
 * Supplies the pieces a checkout is put together from: helpers that turn a plan, a billing term
 * and a coupon quote into text or cents, and small widgets that show them. TermPrice, OrderHeader
 * and TermTile look up the term's offer again whenever they are given a plan, so prices, tags and
 * spoken labels follow it. TermPrice and TagPill are painted by hand and measure in sizeHint()
 * with the fonts they draw with, so a change of text has to ask for a new layout as well as a
 * repaint.
 */
#include "billing/checkout_parts.h"

#include "billing/order_parts.h"
#include "models/rozor_odive.h"
#include "records/api_coupon_preview.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/fmt.h"
#include "widgets/choice_pill.h"
#include "widgets/choice_ring.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int partsTagPadX = 6;
constexpr int partsTagHeight = 18;
constexpr int partsStrikeGap = 6;
constexpr int partsTileGap = 10;
constexpr int partsTilePadding = 12;
constexpr int partsShortTermDays = 30;
constexpr int partsNotePadding = 10;

// Divides by 100.0, as a whole-number division would lose the cents: 1999 becomes 19.99, not 19.
QString partsCents(qint64 cents) { return Fmt::price(cents / 100.0); }

}  // namespace

QString renewalLine(const std::optional<ApiCouponPreview>& quote, const Plan& plan, BillingTerm term) {
    const QString price = Fmt::price(term.priceIn(plan));
    const QString period = term.shortLabel();
    // The order of these tests matters. A lifetime coupon is also a quote, so it has to be asked
    // for first, and any quote takes precedence over the short-term and savings wording.
    if (quote && quote->isLifetime()) return QStringLiteral("Today, and every %1 after").arg(period);
    if (quote) return QStringLiteral("Today, then %1 every %2").arg(price, period);
    // Returns before the savings are looked at, so a term under 30 days never gets the "Save"
    // ending.
    if (term.days() < partsShortTermDays) return QStringLiteral("Short-term rate: %1 every %2").arg(price, period);
    QString line = term == BillingTerm::month ? QStringLiteral("Renews monthly at %1").arg(price)
                                              : QStringLiteral("Renews every %1 at %2").arg(period, price);
    const int savings = term.savingsIn(plan);
    if (savings >= 1) line += QStringLiteral(" · Save %1%").arg(savings);
    return line;
}

// Numbering starts after the count of phones on this plan and skips names in use. For a plan
// "Basic" with two phones, one of them called "Basic 3", asking for two names gives "Basic 4" and
// "Basic 5".
QStringList defaultDeviceNames(const AppState& state, const Plan& plan, int count) {
    QSet<QString> taken;
    int k = 0;
    for (const RozorOdive& phone : state.phones().devices()) {
        // Names are gathered from phones on every plan, because a phone on another plan may bear a
        // name this loop would produce; the count takes in this plan's phones alone.
        taken.insert(phone.name.trimmed());
        if (phone.plan.id == plan.id) ++k;
    }
    QStringList names;
    // Ends because the taken names are finite in number; a count of zero or less gives an empty
    // list.
    for (int n = k + 1; names.size() < count; ++n) {
        const QString name = plan.name + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(name)) names << name;
    }
    return names;
}

QString defaultDeviceName(const AppState& state, const Plan& plan) { return defaultDeviceNames(state, plan, 1).value(0); }

QList<BillingTerm> termsOf(const Plan& plan) {
    // A plan that lists no terms of its own gets the catalogue's; otherwise the plan's order is
    // kept.
    if (plan.terms.isEmpty()) return CatalogueArea::supportedTerms();
    QList<BillingTerm> terms;
    for (const TermOffer& offer : plan.terms) terms << BillingTerm::fromApiId(offer.termId);
    return terms;
}

qint64 orderCents(const Plan& plan, BillingTerm term, const std::optional<ApiCouponPreview>& quote) {
    // The quote's total replaces the term's price altogether; nothing is subtracted here. Both are
    // whole cents, so no rounding comes in.
    if (quote) return quote->totalCents();
    return term.priceCentsIn(plan);
}

// ---- TermPrice

TermPrice::TermPrice(const Plan& plan, BillingTerm term, std::function<AppTextStyle()> style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    set(plan, term);
}

void TermPrice::set(const Plan& plan, BillingTerm term) {
    const std::optional<TermOffer> offer = term.offerIn(plan);
    // Sale and struck price are separate: an offer on sale at 1500 against a list price of 2000
    // shows both, while one whose list price is no higher gets the sale colour alone.
    onSale_ = offer && offer->onSale;
    text_ = term.displayIn(plan);
    listPrice_ = onSale_ && offer->priceCents < offer->listPriceCents ? partsCents(offer->listPriceCents) : QString();
    // A line through a number cannot be heard, so the accessible name says "was" before the old
    // price.
    setAccessibleName(listPrice_.isEmpty() ? text_ : text_ + QStringLiteral(", was ") + listPrice_);
    updateGeometry();
    update();
}

QSize TermPrice::sizeHint() const {
    const AppTextStyle main = style_();
    qreal width = main.advance(text_);
    if (!listPrice_.isEmpty()) width += partsStrikeGap + AppText::bodySm().advance(listPrice_);
    // One pixel is added on top of rounding up, as slack for the drawn text.
    return {int(std::ceil(width)) + 1, int(std::ceil(main.lineHeight()))};
}

// The zero width lets a layout squeeze the price, which paintEvent() answers by scaling it.
QSize TermPrice::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TermPrice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    // Scales down rather than cutting a price short.
    const qreal scale = natural.width() > width() && natural.width() > 0 ? qreal(width()) / natural.width() : 1.0;
    // Keeps the price against the right edge and centred in height. A natural width of 120 in 90
    // pixels scales by 0.75 and starts at 0; in 150 pixels it stays at full size and starts at 30.
    // The shift comes before scale() so that it counts in widget pixels.
    p.translate(width() - natural.width() * scale, (height() - natural.height() * scale) / 2);
    p.scale(scale, scale);
    AppTextStyle main = style_();
    if (onSale_) main = main.withColor(&AppColors::online);
    qreal x = 0;
    if (!listPrice_.isEmpty()) {
        const AppTextStyle struck = AppText::bodySm().withColor(&AppColors::textMuted);
        const qreal w = struck.advance(listPrice_);
        const QRectF box(0, 0, w + 1, natural.height());
        struck.drawLine(p, box, listPrice_);
        p.setPen(QPen(AppColors::textMuted(), 1));
        p.drawLine(QPointF(0, box.center().y()), QPointF(w, box.center().y()));
        // The current price starts after the struck one and the same gap that sizeHint() allowed
        // for.
        x = w + partsStrikeGap;
    }
    main.drawLine(p, QRectF(x, 0, natural.width() - x, natural.height()), text_);
}

// ---- Tags

TagPill::TagPill(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void TagPill::setText(const QString& text) {
    // An unchanged text costs no new layout, so callers may set it freely.
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize TagPill::sizeHint() const {
    return {int(std::ceil(AppText::badge().advance(text_))) + 2 * partsTagPadX, partsTagHeight};
}

void TagPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onlineSoft());
    // A radius of half the height makes both ends full half circles.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    AppText::badge().withColor(&AppColors::online).drawLine(p, QRectF(rect()), text_, Qt::AlignCenter);
}

OrderHeader::OrderHeader(std::function<AppTextStyle()> titleStyle, QWidget* parent) : QWidget(parent) {
    auto* header = new QHBoxLayout(this);
    header->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    title_ = new StyledText({}, std::move(titleStyle), false, this);
    left->addWidget(title_);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    regionChip_ = new OrderChip({}, this);
    versionChip_ = new OrderChip({}, this);
    chips->addWidget(regionChip_);
    chips->addWidget(versionChip_);
    chips->addStretch(1);
    left->addLayout(chips);
    header->addLayout(left, 1);
    // The price and the sale tag have a column of their own, so that set() can add or remove the
    // tag under the price without touching the title's side.
    saleSlot_ = new QWidget(this);
    saleLayout_ = new QVBoxLayout(saleSlot_);
    saleLayout_->setContentsMargins(0, 0, 0, 0);
    saleLayout_->setSpacing(4);
    // Starts from an empty plan; set() supplies the real one.
    price_ = new TermPrice({}, BillingTerm::month, [] { return AppText::dataM(); }, saleSlot_);
    saleLayout_->addWidget(price_, 0, Qt::AlignRight);
    header->addWidget(saleSlot_, 0, Qt::AlignTop);
}

void OrderHeader::set(const QString& title, const QString& region, const QString& version, const Plan& plan, BillingTerm term) {
    title_->setText(title);
    regionChip_->setText(region);
    versionChip_->setText(version);
    // An empty version hides its chip, and chipTexts() then leaves it out.
    versionChip_->setVisible(!version.isEmpty());
    price_->set(plan, term);
    const std::optional<TermOffer> offer = term.offerIn(plan);
    const bool onSale = offer && offer->onSale;
    // The tag is replaced when there is none or its words differ, and stays otherwise. Deleting a
    // null sale_ does nothing, so the first sale takes the same path as a changed one.
    if (onSale && (!sale_ || sale_->text() != SaleTag::textFor(*offer))) {
        delete sale_;
        sale_ = new SaleTag(*offer, saleSlot_);
        saleLayout_->addWidget(sale_, 0, Qt::AlignRight);
    } else if (!onSale && sale_) {
        delete sale_;
        // Cleared because the next call tests this pointer to learn whether a tag exists.
        sale_ = nullptr;
    }
}

QStringList OrderHeader::chipTexts() const {
    QStringList texts;
    // isHidden() reports an explicit hide, so the chips are listed properly even before the header
    // is on screen.
    for (const OrderChip* chip : {regionChip_, versionChip_})
        if (!chip->isHidden()) texts << chip->text();
    return texts;
}

SaleTag::SaleTag(const TermOffer& offer, QWidget* parent) : TagPill(textFor(offer), parent) {}

QString SaleTag::textFor(const TermOffer& offer) {
    // A label of nothing but blanks counts as missing and gives way to the discount's percentage.
    if (!offer.saleLabel.trimmed().isEmpty()) return offer.saleLabel.toUpper();
    return QStringLiteral("%1% OFF").arg(offer.discountPct());
}

SavingsTag::SavingsTag(int percentage, QWidget* parent) : TagPill(textFor(percentage), parent) {}

QString SavingsTag::textFor(int percentage) { return QStringLiteral("Save %1%").arg(percentage); }

// ---- TermTile

TermTile::TermTile(BillingTerm term, const Plan& plan, bool selected, Action press, QWidget* parent)
    : PressScale(0.98, parent), term_(term), selected_(selected) {
    auto* face = new QWidget;
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(partsTilePadding, partsTilePadding, partsTilePadding, partsTilePadding);
    row->setSpacing(partsTileGap);
    ring_ = new ChoiceRing(selected, face);
    row->addWidget(ring_, 0, Qt::AlignVCenter);
    // Reads selected_ each time the style is asked for, so a repaint is enough to change the
    // colour after a new selection.
    label_ = new StyledText(term.label(), [this] {
        return AppText::labelStrong().withColor(selected_ ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::textPrimary));
    }, false, face);
    row->addWidget(label_);
    row->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    price_ = new TermPrice(plan, term, [] { return AppText::dataS(); }, face);
    right->addWidget(price_, 0, Qt::AlignRight);
    perDay_ = new StyledText(perDayFor(plan, term), [] { return AppText::bodyXs().withColor(&AppColors::textMuted); }, false, face);
    perDay_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(perDay_, 0, Qt::AlignRight);
    row->addLayout(right);
    setContent(face);
    setTapAction(std::move(press));
    setSemanticLabel(semanticLabelFor(plan, term));
    // Has to come after the row is filled: showTag() finds the face through label_ and puts the
    // tag next to it.
    showTag(plan);
    setSelected(selected);
}

// Changes the existing widgets in place for the same term, so the tile keeps its selection and its
// press action.
void TermTile::setPlan(const Plan& plan) {
    price_->set(plan, term_);
    perDay_->setText(perDayFor(plan, term_));
    setSemanticLabel(semanticLabelFor(plan, term_));
    showTag(plan);
}

// A sale's tag, else the savings' tag, else none, beside the label. The tag takes no focus: one
// of another kind takes its place without disturbing the tile.
void TermTile::showTag(const Plan& plan) {
    const std::optional<TermOffer> offer = term_.offerIn(plan);
    const int savings = term_.savingsIn(plan);
    const bool sale = offer && offer->onSale;
    // Whether the present tag is already of the wanted kind. qobject_cast gives null for a null
    // tag_, so a missing tag counts as wrong when one is wanted; with neither sale nor savings,
    // having no tag is right.
    const bool kept = sale ? qobject_cast<SaleTag*>(tag_) != nullptr
                           : savings > 0 ? qobject_cast<SavingsTag*>(tag_) != nullptr : tag_ == nullptr;
    if (kept) {
        // The same kind stays and just takes new words, as when savings go from 10 to 20 per cent.
        if (tag_) tag_->setText(sale ? SaleTag::textFor(*offer) : SavingsTag::textFor(savings));
        return;
    }
    // A sale that ends with savings left over comes this way: the SaleTag goes and a SavingsTag is
    // made. The pointer is cleared because the new plan may call for no tag.
    delete tag_;
    tag_ = nullptr;
    QWidget* face = label_->parentWidget();
    if (sale) tag_ = new SaleTag(*offer, face);
    else if (savings > 0) tag_ = new SavingsTag(savings, face);
    if (!tag_) return;
    auto* row = static_cast<QHBoxLayout*>(face->layout());
    // The position is looked up from the label, so the tag lands right after it and before the
    // stretch that pushes the price to the right.
    row->insertWidget(row->indexOf(label_) + 1, tag_, 0, Qt::AlignVCenter);
    // A child created once its parent is on screen starts out hidden.
    tag_->show();
}

QString TermTile::perDayText() const { return perDay_->text(); }

void TermTile::setSelected(bool selected) {
    selected_ = selected;
    ring_->setSelected(selected);
    // The class name is needed: this method hides the base's, and a plain call would call itself
    // without end.
    PressScale::setSelected(selected);
    label_->update();
}

QString TermTile::perDayFor(const Plan& plan, BillingTerm term) {
    // At least one day is assumed, so a term of zero days does not divide by zero. A price of 45
    // over 30 days reads "$1.50/day".
    return QStringLiteral("$") + QString::number(term.priceIn(plan) / std::max(1, term.days()), 'f', 2) + QStringLiteral("/day");
}

// Names savings and sale both when both apply, although the tile has room for one tag and prefers
// the sale's.
QString TermTile::semanticLabelFor(const Plan& plan, BillingTerm term) {
    QString label = QStringLiteral("%1, %2, %3").arg(term.label(), Fmt::price(term.priceIn(plan)), perDayFor(plan, term));
    const int savings = term.savingsIn(plan);
    if (savings > 0) label += QStringLiteral(", save %1 per cent").arg(savings);
    const std::optional<TermOffer> offer = term.offerIn(plan);
    if (offer && offer->onSale) label += QStringLiteral(", on sale");
    return label;
}

// ---- VersionCard

VersionCard::VersionCard(const QString& label, bool selected, Action press, QWidget* parent)
    : PressScale(0.97, parent), label_(label) {
    pill_ = new ChoicePill(selected, label);
    setContent(pill_);
    setTapAction(std::move(press));
    setSemanticLabel(label);
    PressScale::setSelected(selected);
}

// The pill draws the choice and PressScale keeps its own copy, so both are told.
void VersionCard::setSelected(bool selected) {
    pill_->setSelected(selected);
    PressScale::setSelected(selected);
}

// ---- LifetimeCouponNote

LifetimeCouponNote::LifetimeCouponNote(const QString& code, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(partsNotePadding, partsNotePadding, partsNotePadding, partsNotePadding);
    row->setSpacing(8);
    row->addWidget(new AppIcon(AppIcons::check, 14, &AppColors::online, this), 0, Qt::AlignTop);
    text_ = new StyledText({}, [] { return AppText::bodySm(); }, true, this);
    row->addWidget(text_, 1);
    // Fills the label made empty above, so the wording lives in setCode() alone.
    setCode(code);
}

QString LifetimeCouponNote::text() const { return text_->text(); }

void LifetimeCouponNote::setCode(const QString& code) {
    text_->setText(QStringLiteral("%1 applies to every renewal, not just today").arg(code));
    // The spoken name is taken from the label, so it cannot drift from what is shown.
    setAccessibleName(text_->text());
}

void LifetimeCouponNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor ground = AppColors::online();
    // Changes a local copy of the colour; at 8 per cent the text on top stays readable.
    ground.setAlphaF(0.08);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- CheckDisc

CheckDisc::CheckDisc(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
}

void CheckDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient fill = AppColors::fill(AppColors::accent());
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    // The margin grows with the disc: at size 50 it is 11 on each side, which leaves a tick 28
    // across.
    const qreal inset = size_ * 0.22;
    IconPainter::paint(p, AppIcons::check, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppColors::onAccent());
}
