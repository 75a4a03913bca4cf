/*
 * Builds the store's widgets from the plans, regions and billing term its caller hands in, and
 * paints the plan tabs, their tray and the spec strip itself. Data comes in through the set()
 * methods and choices go back out through callbacks: a tap on a tab or a pill changes no selection
 * by itself, the look follows with the caller's next set(). The region pills are the one view here
 * that also listens to the app state, sorting the regions again with the plan and selection they
 * were last given. Changes of tab, value and icon run through tweens that animate only while the
 * widget is visible.
 */
#include "billing/store_views.h"

#include "billing/wallet_sheet.h"
#include "phones/device_detail_parts.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "widgets/app_text_button.h"
#include "widgets/haptics.h"
#include "widgets/live_region.h"
#include "widgets/no_regions_card.h"
#include "widgets/region_pill.h"
#include "widgets/shimmer.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"
#include "widgets/wrap_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Includes the strip kept free above the fill for the upper half of a tag: a fill is 40 - 16 / 2 =
// 32 high.
constexpr int storeTabHeight = 40;
// Serves both as the tray's margin and as the gap between tabs.
constexpr int storeTrayPadding = 4;
// Half of this is the offset of the tab's fill, its text box and the tray, so changing it moves
// all three together.
constexpr int storeTagHeight = 16;
constexpr qreal storeTagRim = 1.5;
constexpr int storeStripHeight = 72;
constexpr int storeIconCircle = 48;
constexpr int storePillGap = 8;
constexpr int storeHeadingGap = 12;
constexpr int storeHeadingLineGap = 4;

// A view's size as the heading places it; a plain view of a fixed size has no hint of its own.
QSize headingHint(const QWidget* view) { return view->sizeHint().expandedTo(view->minimumSize()); }

// The plan's own "month" offer sets the price; without one the month term works it out from the
// plan. Dividing by 100.0 and not 100 keeps the cents: 1299 gives "12.99".
QString monthlyText(const Plan& plan) {
    const std::optional<TermOffer> offer = plan.offer(QStringLiteral("month"));
    const qint64 cents = offer ? offer->priceCents : BillingTerm(BillingTerm::month).priceCentsFor(plan);
    return QString::number(cents / 100.0, 'f', 2);
}

}  // namespace

// An unavailable region counts neither way, and the first available one that sells the plan
// settles the answer. One available region without the plan next to two unavailable ones gives
// true; an empty catalogue gives false.
bool outOfStockEverywhere(const AppState& state, const Plan& plan) {
    bool anyAvailable = false;
    for (const Region& region : state.catalogue().regions()) {
        if (!region.available) continue;
        anyAvailable = true;
        if (region.sells(plan)) return false;
    }
    return anyAvailable;
}

// Uses the same sells() test and the same order as RegionPills::refresh(), so the result is also
// the first pickable pill. The region is returned as a copy, so it does not change when the
// catalogue is read again.
std::optional<Region> firstSellingRegion(const AppState& state, const Plan& plan) {
    for (const Region& region : state.catalogue().regions())
        if (region.sells(plan)) return region;
    return std::nullopt;
}

// ---- StoreHeader

StoreHeader::StoreHeader(const Plan& plan, BillingTerm term, bool compact, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    title_ = new StyledText(compact ? QStringLiteral("Choose your phone") : QStringLiteral("Choose your cloud phone"),
                            [compact] { return AppText::displaySm().withWeight(700).withSize(compact ? 24 : 28); }, false, this);
    row->addWidget(title_, 1);
    // Only the compact header creates the chip. Otherwise chip_ stays null, which is why set()
    // tests it and does nothing in the wide store.
    if (compact) {
        chip_ = new WalletChip(plan, term, this);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
}

void StoreHeader::set(const Plan& plan, BillingTerm term) {
    if (chip_) chip_->set(plan, term);
}

QString StoreHeader::title() const { return title_->text(); }

// ---- PlanTab and PlanTabs

PlanTab::PlanTab(QWidget* parent) : PressScale(0.97, parent), fill_(new Tween(0, fillDuration, Curves::easeOut(), this)) {
    setMinimumTapSize(std::nullopt);
    connect(fill_, &Tween::changed, this, [this] { update(); });
}

qreal PlanTab::fill() const { return fill_->value(); }

// Takes over everything the tab shows, so a tab can be reused for another plan. The tag has room
// for one message and "Out of stock" wins over "Popular", while the spoken label keeps both: "Pro,
// $12.99/mo, most popular, out of stock".
void PlanTab::set(const Plan& plan, bool selected, bool outOfStock, Action press) {
    name_ = plan.name;
    popular_ = plan.popular;
    outOfStock_ = outOfStock;
    selected_ = selected;
    tag_ = outOfStock ? QStringLiteral("Out of stock") : plan.popular ? QStringLiteral("Popular") : QString();
    setSemanticLabel(labelFor(plan, outOfStock));
    PressScale::setSelected(selected);
    setTapAction(std::move(press));
    // Animates only from the second call on and only while visible; otherwise a newly built or
    // hidden tab would be seen filling up when it appears.
    fill_->animateTo(selected ? 1 : 0, placed_ && isVisible());
    placed_ = true;
    update();
}

QString PlanTab::labelFor(const Plan& plan, bool outOfStock) {
    // Both values go into one arg() call, which fills the places in a single pass: a plan name
    // that itself holds "%2" is left as it is. Two chained calls would replace it.
    QString label = QStringLiteral("%1, $%2/mo").arg(plan.name, monthlyText(plan));
    if (plan.popular) label += QStringLiteral(", most popular");
    if (outOfStock) label += QStringLiteral(", out of stock");
    return label;
}

// Measures the name alone; the tag has no say in the width. The 24 covers the 6 at each side of
// the text box and leaves some slack for the fraction int() cuts off.
QSize PlanTab::faceSizeHint() const { return {int(AppText::labelStrong().advance(name_)) + 24, storeTabHeight}; }

// Paints from back to front: the fill, the name, then the tag across the fill's top edge. The
// fill's opacity and the name's colour follow the same tween value, so the name turns to its
// on-accent colour just as the accent appears behind it.
void PlanTab::paintFace(QPainter& p, const QRectF& face) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal filled = fill_->value();
    if (filled > 0) {
        p.save();
        // Multiplied into the opacity the painter already has, so the fill does not override one
        // set before this call.
        p.setOpacity(p.opacity() * filled);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::fill(AppColors::accent()));
        p.drawRoundedRect(face.adjusted(0, storeTagHeight / 2.0, 0, 0), 10, 10);
        p.restore();
    }
    const QRectF textBox = face.adjusted(6, storeTagHeight / 2.0, -6, 0);
    AppTextStyle style = AppText::labelStrong().withColor(AppColors::lerp(AppColors::textSecondary(), AppColors::onAccent(), filled));
    const qreal natural = style.advance(name_);
    // A name too wide for its box is shrunk in proportion instead of being cut: 100 wide in a box
    // of 80 is drawn at 0.8 of its size.
    if (natural > textBox.width() && natural > 0) style = style.withSize(style.size * textBox.width() / natural);
    style.drawLine(p, textBox, name_, Qt::AlignCenter);
    if (tag_.isEmpty()) return;
    const AppTextStyle tagStyle = AppText::micro().withSize(9).withColor(&AppColors::onAccent);
    // The wider 24 makes room for the sparkle: 5 of inset on each side, 8 for the icon and 2
    // behind it come to 20, the rest is slack. This condition must match the one that paints the
    // icon below.
    const qreal tagWidth = std::ceil(tagStyle.advance(tag_)) + (popular_ && !outOfStock_ ? 24 : 12);
    const QRectF tag(face.right() - tagWidth - 2, face.top(), tagWidth, storeTagHeight);
    // The rim lies inside the pill: a pen on its edge would blur half of it into the selected
    // tab's fill, which is the tag's own colour, and lose its top to the tab's bounds.
    const qreal round = storeTagHeight / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::bg());
    p.drawRoundedRect(tag, round, round);
    // The inner pill loses 1.5 on every side and its radius shrinks by the same, from 8 to 6.5, so
    // the rim keeps an even width around the ends.
    p.setBrush(AppColors::fill(outOfStock_ ? AppColors::warning() : AppColors::accent()));
    p.drawRoundedRect(tag.adjusted(storeTagRim, storeTagRim, -storeTagRim, -storeTagRim), round - storeTagRim,
                      round - storeTagRim);
    QRectF text = tag.adjusted(5, 0, -5, 0);
    if (popular_ && !outOfStock_) {
        IconPainter::paint(p, AppIcons::sparkle, QRectF(text.left(), tag.center().y() - 4, 8, 8), AppColors::onAccent());
        text.setLeft(text.left() + 10);
    }
    tagStyle.drawLine(p, text, tag_, Qt::AlignCenter);
}

PlanTabs::PlanTabs(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(storeTrayPadding, storeTrayPadding, storeTrayPadding, storeTrayPadding);
    row->setSpacing(storeTrayPadding);
}

// Tabs are reused by position, with only the surplus deleted or the shortfall added. A kept tab
// holds its tween, which lets the fill fade out of one tab and into another when the selection
// moves. A `selected` that matches no index, such as -1, leaves every tab unfilled.
void PlanTabs::set(const QList<Plan>& plans, int selected, OutOfStock outOfStock, std::function<void(int)> onSelect) {
    while (tabs_.size() > plans.size()) delete tabs_.takeLast();
    while (tabs_.size() < plans.size()) {
        auto* tab = new PlanTab(this);
        static_cast<QHBoxLayout*>(layout())->addWidget(tab, 1);
        tabs_ << tab;
    }
    for (int i = 0; i < plans.size(); ++i) {
        const bool isSelected = i == selected;
        // The selected tab gets an action that does nothing, so tapping it gives no haptic and no
        // callback. It is spelled out as an Action because the two branches of the conditional
        // need a common type. An empty outOfStock counts as in stock.
        tabs_[i]->set(plans[i], isSelected, outOfStock && outOfStock(plans[i]), isSelected ? PressScale::Action([] {}) : [onSelect, i] {
            Haptics::impact(HapticImpact::selection);
            if (onSelect) onSelect(i);
        });
    }
}

void PlanTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface3());
    // The tray starts 8 below the widget's top. A tab starts at 4 and its fill at 4 + 8 = 12, so
    // the fill has 4 of tray above it, as at the other sides, while the tag rises 4 above the
    // tray.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, storeTagHeight / 2.0, 0, 0), 14, 14);
}

// ---- SpecStrip

namespace detail {

// One line of the strip, scaled down to fit its width; a new text cross-fades in over the old.
class SpecText : public QWidget {
public:
    SpecText(std::function<AppTextStyle()> style, std::chrono::milliseconds fade, QWidget* parent)
        : QWidget(parent), style_(std::move(style)), change_(new Tween(1, fade, Curves::easeOut(), this)) {
        // The width is ignored so that a long value cannot push its column wider than the others;
        // draw() shrinks the text instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(change_, &Tween::changed, this, [this] { update(); });
    }

    QString text() const { return text_; }
    // The same text returns early, so repeated set() calls do not restart the fade. A change in
    // the middle of a fade takes the newest text as the old one and drops the one before it. The
    // first text has nothing to fade from and shows at once.
    void setText(const QString& text) {
        if (text == text_) return;
        previous_ = text_;
        text_ = text;
        change_->jumpTo(0);
        change_->animateTo(1, isVisible() && !previous_.isEmpty());
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const AppTextStyle style = style_();
        return {int(std::ceil(style.advance(text_))), int(std::ceil(style.lineHeight()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal shown = change_->value();
        // The two opacities add up to 1: at 0.25 the old text is drawn at 0.75 and the new one at
        // 0.25.
        if (shown < 1 && !previous_.isEmpty()) draw(p, previous_, 1 - shown);
        draw(p, text_, shown);
    }

private:
    void draw(QPainter& p, const QString& text, qreal opacity) const {
        if (opacity <= 0 || text.isEmpty()) return;
        AppTextStyle style = style_();
        const qreal natural = style.advance(text);
        if (natural > width() && natural > 0) style = style.withSize(style.size * width() / natural);
        p.save();
        p.setOpacity(opacity);
        style.drawLine(p, QRectF(rect()), text, Qt::AlignCenter);
        p.restore();
    }

    std::function<AppTextStyle()> style_;
    Tween* change_;
    QString text_;
    QString previous_;
};

}  // namespace detail

// set() has to come last here: it writes to values_ by index, in the order of the labels, and uses
// iconChange_. It also gives icon_ its first value, which icon() and paintEvent() dereference
// without a test.
SpecStrip::SpecStrip(const Plan& plan, QWidget* parent) : QWidget(parent) {
    setFixedHeight(storeStripHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    const QStringList labels{QStringLiteral("Processor"), QStringLiteral("Memory"), QStringLiteral("Storage")};
    for (const QString& label : labels) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* caption = new detail::SpecText([] { return AppText::caption().withColor(&AppColors::textMuted); }, valueFade, this);
        caption->setText(label);
        column->addWidget(caption);
        auto* value = new detail::SpecText([] {
            AppTextStyle style = AppText::dataM().withWeight(600).withSize(18);
            style.tabular = true;
            return style;
        }, valueFade, this);
        column->addWidget(value);
        values_ << value;
        row->addLayout(column, 1);
    }
    iconBox_ = new QWidget(this);
    iconBox_->setFixedSize(storeIconCircle, storeIconCircle);
    row->addWidget(iconBox_, 0, Qt::AlignVCenter);
    iconChange_ = new Tween(1, iconFade, Curves::easeOut(), this);
    connect(iconChange_, &Tween::changed, this, [this] { update(); });
    set(plan);
}

void SpecStrip::set(const Plan& plan) {
    values_[0]->setText(QStringLiteral("%1 vCPU").arg(plan.vcpu));
    values_[1]->setText(QStringLiteral("%1 GB").arg(plan.ramGb));
    values_[2]->setText(QStringLiteral("%1 GB").arg(plan.storageGb));
    const IconSpec& next = iconFor(plan);
    // Compares addresses, not contents: plans that share an icon cause no fade. The strip keeps
    // these pointers between calls, so iconFor() must return icons that outlive it, never a
    // temporary.
    if (icon_ != &next) {
        previousIcon_ = icon_;
        icon_ = &next;
        iconChange_->jumpTo(0);
        // The first icon has no predecessor and appears at once, as does a change made while the
        // strip or its icon is not shown.
        iconChange_->animateTo(1, previousIcon_ && isVisible() && iconShown());
    }
    setAccessibleName(values().join(QStringLiteral(", ")));
}

// These are the current texts even while a fade is still running, because setText() stores the new
// text before it starts the tween.
QStringList SpecStrip::values() const {
    QStringList out;
    for (const detail::SpecText* value : values_) out << value->text();
    return out;
}

// Asks for the box's own hidden flag and not isVisible(), which would also be false whenever the
// strip or a parent is hidden.
bool SpecStrip::iconShown() const { return !iconBox_->isHidden(); }

const IconSpec& SpecStrip::iconFor(const Plan& plan) {
    // Matches parts of words, in lower case, in the id and the name together; the space keeps a
    // match from forming across the join. The order decides when several fit: "Gaming Pro" gets
    // the gamepad, not the chip.
    const QString key = (plan.id + QLatin1Char(' ') + plan.name).toLower();
    if (key.contains(QLatin1String("gam"))) return AppIcons::gamepad;
    if (key.contains(QLatin1String("pro"))) return AppIcons::chip;
    if (key.contains(QLatin1String("lite"))) return AppIcons::sparkle;
    return AppIcons::cloud;
}

void SpecStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden box takes no room in the layout, so below 300 the three columns share the full
    // width.
    iconBox_->setVisible(width() >= iconRoom);
}

void SpecStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The width the three columns share, between the margin of 12 and the icon box or the right
    // margin. At a width of 360 the box starts at 300, which leaves 288 and puts the dividers at
    // 108 and 204. These numbers repeat the layout's margins and its spacing of 0, so change them
    // together.
    const qreal columns = (iconShown() ? iconBox_->geometry().left() : width() - 12) - 12;
    for (int i = 1; i < values_.size(); ++i) {
        const qreal x = 12 + columns * i / values_.size();
        p.drawLine(QPointF(x, 14), QPointF(x, height() - 14));
    }
    if (!iconShown()) return;
    const QRectF circle = QRectF(iconBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawEllipse(circle);
    const QRectF glyph(circle.center() - QPointF(11, 11), QSizeF(22, 22));
    const qreal shown = iconChange_->value();
    if (shown < 1 && previousIcon_) {
        p.setOpacity(1 - shown);
        IconPainter::paint(p, *previousIcon_, glyph, AppColors::accent());
    }
    p.setOpacity(shown);
    IconPainter::paint(p, *icon_, glyph, AppColors::accent());
}

// ---- SectionHeading

SectionHeading::SectionHeading(const QString& title, QWidget* trailing, QWidget* parent) : QWidget(parent), trailing_(trailing) {
    title_ = new StyledText(title, [] { return AppText::heading(); }, false, this);
    // The heading becomes the view's parent and so its owner. The QPointer turns null if the view
    // is deleted elsewhere, and the heading then lays out its title alone.
    if (trailing) trailing->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height depends on whether the trailing view wraps, so a parent layout must ask
    // heightForWidth() instead of relying on the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SectionHeading::title() const { return title_->text(); }

bool SectionHeading::hasTrailing() const {
    // Hidden on purpose only: before the heading is first shown its children all read hidden.
    return trailing_ && !(trailing_->isHidden() && trailing_->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// With a title of 120 and a view of 90 the line needs 120 + 12 + 90 = 222: it holds at 222 and
// wraps at 221. heightForWidth() and place() both ask here, so the height reserved and the
// placement agree.
bool SectionHeading::wrapsAt(int width) const {
    if (!hasTrailing()) return false;
    return title_->sizeHint().width() + storeHeadingGap + headingHint(trailing_).width() > width;
}

QSize SectionHeading::sizeHint() const {
    const QSize title = title_->sizeHint();
    if (!hasTrailing()) return title;
    const QSize trailing = headingHint(trailing_);
    return {title.width() + storeHeadingGap + trailing.width(), std::max(title.height(), trailing.height())};
}

QSize SectionHeading::minimumSizeHint() const {
    // The wider of the two and not their sum, since at the narrowest the view can go below the
    // title. The height is the one that belongs to this width.
    const int width = hasTrailing() ? std::max(title_->minimumSizeHint().width(), trailing_->minimumSizeHint().width())
                                                         : title_->minimumSizeHint().width();
    return {width, heightForWidth(width)};
}

int SectionHeading::heightForWidth(int width) const {
    const int title = title_->sizeHint().height();
    if (!hasTrailing()) return title;
    const int trailing = headingHint(trailing_).height();
    // A title of 24 and a view of 28 take 28 on one line and 24 + 4 + 28 = 56 when wrapped.
    return wrapsAt(width) ? title + storeHeadingLineGap + trailing : std::max(title, trailing);
}

bool SectionHeading::event(QEvent* event) {
    // The trailing view changed its size (a readout arriving): the line may wrap or join again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // Placed here as well, because the heading may keep its size after the request and then no
        // resize event follows.
        place();
    }
    return QWidget::event(event);
}

void SectionHeading::resizeEvent(QResizeEvent*) { place(); }

// The heading has no layout of its own, so this sets both geometries, from the same hints that
// heightForWidth() uses.
void SectionHeading::place() {
    const QSize title = title_->sizeHint();
    if (!hasTrailing()) {
        title_->setGeometry(0, (height() - title.height()) / 2, width(), title.height());
        return;
    }
    const QSize trailing = headingHint(trailing_);
    if (wrapsAt(width())) {
        title_->setGeometry(0, 0, width(), title.height());
        // The view keeps its preferred width but is held to the heading's, so it cannot run past
        // the right edge.
        trailing_->setGeometry(0, title.height() + storeHeadingLineGap, std::min(trailing.width(), width()), trailing.height());
        return;
    }
    const int line = std::max(title.height(), trailing.height());
    // The title gets what the view and the gap leave: in a width of 300 with a view of 90 it is
    // 198 wide and the view starts at 210. The lower of the two is centred on the taller.
    title_->setGeometry(0, (line - title.height()) / 2, width() - trailing.width() - storeHeadingGap, title.height());
    trailing_->setGeometry(width() - trailing.width(), (line - trailing.height()) / 2, trailing.width(), trailing.height());
}

// ---- RegionPills

RegionPills::RegionPills(AppState& state, QWidget* parent) : QWidget(parent), state_(&state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(storePillGap);
    notice_ = new NoRegionsCard(std::nullopt, this);
    column->addWidget(notice_);
    row_ = new WrapRow(storePillGap, this);
    column->addWidget(row_);
    // The regions and their latency.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::catalogue)) refresh();
    });
}

void RegionPills::set(const Plan& plan, const std::optional<Region>& selected, std::function<void(const Region&)> onPick) {
    plan_ = plan;
    selected_ = selected;
    onPick_ = std::move(onPick);
    refresh();
}

QList<RegionPill*> RegionPills::pills() const {
    QList<RegionPill*> out;
    // The cast is unchecked, so row_ must hold nothing but RegionPill views; refresh() is what
    // fills it.
    for (QWidget* view : row_->views()) out << static_cast<RegionPill*>(view);
    return out;
}

// Runs on each set() and on changes of the session or the catalogue, using the stored plan,
// selection and callback. The state is held weakly, so once it is gone the pills simply stay as
// they are.
void RegionPills::refresh() {
    if (!state_) return;
    // Three groups filled in one pass, which keeps the catalogue's order within each.
    QList<Region> selling, availableOnly, unavailable;
    bool anyAvailable = false;
    for (const Region& region : state_->catalogue().regions()) {
        anyAvailable = anyAvailable || region.available;
        if (region.sells(plan_)) selling << region;
        else if (region.available) availableOnly << region;
        else unavailable << region;
    }
    notice_->setVisible(selling.isEmpty());
    // With a plan the notice is about that plan; without one no region is available at all, so the
    // plan makes no difference.
    notice_->setPlan(anyAvailable ? std::optional<Plan>(plan_) : std::nullopt);
    // Pills are kept by code, so a re-read of the regions updates them in place.
    QList<RegionPill*> old = pills();
    QList<QWidget*> views;
    auto place = [&](const Region& region, bool pickable) {
        RegionPill* pill = nullptr;
        for (RegionPill* candidate : old)
            if (candidate->region().code == region.code) pill = candidate;
        const bool isSelected = selected_ && selected_->code == region.code;
        RegionPill::Action tap;
        // The region is captured by copy, since the lists it comes from end with this call while
        // the tap comes later. onPick_ is read at the time of the tap, so the latest callback is
        // used. A pill that cannot be picked gets an empty action.
        if (pickable) tap = [this, region] {
            if (onPick_) onPick_(region);
        };
        if (pill) pill->set(region, isSelected, plan_, tap);
        else pill = new RegionPill(region, isSelected, plan_, tap, row_);
        views << pill;
    };
    for (const Region& region : selling) place(region, true);
    for (const Region& region : availableOnly) place(region, false);
    for (const Region& region : unavailable) place(region, false);
    row_->setViews(views);
}

// ---- Skeleton and notices

StoreSkeleton::StoreSkeleton(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    layout->addWidget(new SkeletonBlock(120, 150, 16), 0, Qt::AlignHCenter);
    layout->addWidget(new SkeletonBlock(160, 20, 6), 0, Qt::AlignHCenter);
    layout->addWidget(new SkeletonBlock(220, 12, 6), 0, Qt::AlignHCenter);
    auto* three = new QHBoxLayout;
    // These blocks get their parent only when the row is added to the column's layout below.
    for (int i = 0; i < 3; ++i) three->addWidget(new SkeletonBlock(std::nullopt, 36, 10), 1);
    layout->addLayout(three);
    for (int i = 0; i < 4; ++i) layout->addWidget(new SkeletonBlock(std::nullopt, 52, 12));
    layout->addWidget(new SkeletonBlock(std::nullopt, 54, 14));
    layout->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Shimmer(column, this));
    LiveRegion::mark(this, QStringLiteral("Loading plans"), LiveRegion::Inside::nothing);
}

// The stretches above and below keep the message in the middle of whatever height it gets. Only an
// alert marks its title as a live region.
StoreNotice::StoreNotice(const QString& title, const QString& text, const QString& action, std::function<void()> onAction,
                         bool alert, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    title_ = new StyledText(title, [] { return AppText::displaySm().withWeight(600).withSize(16); }, false, this);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, false, this), 0,
                      Qt::AlignHCenter);
    // The callback is tested at the tap, because calling an empty std::function throws.
    auto* button = new AppTextButton(action, [onAction] {
        if (onAction) onAction();
    }, this);
    action_ = button;
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    if (alert) LiveRegion::mark(title_, title);
}

QString StoreNotice::title() const { return title_->text(); }

// Not an alert: an empty catalogue is a valid answer, not a failure.
StoreNotice* makeNoPlans(std::function<void()> retry, QWidget* parent) {
    return new StoreNotice(QStringLiteral("No plans available"), QStringLiteral("Nothing is on sale right now. Check back soon."),
                           QStringLiteral("Check again"), std::move(retry), false, parent);
}

// An alert, unlike the empty catalogue, so the title is marked as a live region.
StoreNotice* makeCatalogueFailed(std::function<void()> retry, QWidget* parent) {
    return new StoreNotice(QStringLiteral("Couldn't load the plans"), QStringLiteral("Check the connection, then try again."),
                           QStringLiteral("Try again"), std::move(retry), true, parent);
}
