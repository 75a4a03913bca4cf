#include "billing/store_views.h"

#include "billing/top_up_sheet.h"
#include "state/app_scope.h"
#include "state/catalogue_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_text_button.h"
#include "widgets/haptics.h"
#include "widgets/live_region.h"
#include "widgets/no_regions_card.h"
#include "widgets/press_scale.h"
#include "widgets/region_pill.h"
#include "widgets/shimmer.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto storeValueFade = 120ms;
constexpr auto storeIconFade = 200ms;
constexpr auto storeTabFill = 120ms;

// One line of `text` in `style`, shrunk until it fits `box`'s width.
void drawStoreFitted(QPainter& painter, const AppTextStyle& style, const QRectF& box, const QString& text,
                     Qt::Alignment align) {
    AppTextStyle fitted = style;
    const qreal advance = style.advance(text);
    if (advance > box.width() && advance > 0) fitted = style.withSize(style.size * std::max<qreal>(box.width() / advance, 0.5));
    fitted.drawLine(painter, box, text, align);
}

// Pills laid out left to right, wrapping onto further rows.
class StorePillFlow final : public QLayout {
public:
    StorePillFlow(int gap, QWidget* parent) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }
    ~StorePillFlow() override { qDeleteAll(items_); }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + gap_;
                rowHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(size.width(), rect.width()), size.height())));
            x += size.width() + gap_;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem*> items_;
    int gap_;
};

}  // namespace

bool outOfStockEverywhere(const QList<Region>& regions, const Plan& plan) {
    bool anyAvailable = false;
    for (const Region& region : regions) {
        if (!region.available) continue;
        anyAvailable = true;
        if (region.sells(plan)) return false;
    }
    return anyAvailable;
}

const IconSpec& iconFor(const Plan& plan) {
    const QString key = plan.id.toLower() + QLatin1Char(' ') + plan.name.toLower();
    if (key.contains(u"gam")) return AppIcons::gamepad;
    if (key.contains(u"pro")) return AppIcons::chip;
    if (key.contains(u"lite")) return AppIcons::sparkle;
    return AppIcons::cloud;
}

// ---- StoreHeader

StoreHeader::StoreHeader(bool compact, QWidget* walletChip, QWidget* parent) : QWidget(parent) {
    const qreal size = compact ? compactSize : fullSize;
    title_ = new StyledText(compact ? QStringLiteral("Choose your phone") : QStringLiteral("Choose your cloud phone"),
                            [size] { return AppText::displayStyle(700, size, size * 1.25); });
    title_->setAccessibleName(title_->text());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(title_, 1);
    if (!walletChip) return;
    layout->addWidget(walletChip, 0, Qt::AlignVCenter);
    // The full header stands above the side column, which shows the wallet itself.
    walletChip->setVisible(compact);
}

QString StoreHeader::title() const { return title_->text(); }

// ---- StoreSummaryPanel

StoreSummaryPanel::StoreSummaryPanel(QWidget* child, int padding, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
}

void StoreSummaryPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::sheen(AppColors::navSurface(), sheen));
    p.drawRoundedRect(box, radius, radius);
}

// ---- StoreWalletCard

namespace {

// "Add funds": an accent outline with a plus in a filled circle.
class StoreAddFundsPill final : public PressScale {
public:
    static constexpr qreal outlineAlpha = 0.45;
    static constexpr int pillHeight = 32;
    static constexpr qreal circle = 18;

    explicit StoreAddFundsPill(Action tap) : PressScale(0.97) {
        setTapAction(std::move(tap));
        setFocusRadius(pillHeight / 2.0);
    }
    QString faceText() const override { return QStringLiteral("Add funds"); }

protected:
    QSize faceSizeHint() const override {
        const qreal text = AppText::labelStrong().advance(faceText());
        return QSize(int(std::ceil(10 + circle + 6 + text + 12)), pillHeight);
    }
    void paintFace(QPainter& p, const QRectF& face) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::accent();
        const qreal r = face.height() / 2;
        p.setPen(QPen(AppColors::withAlpha(accent, outlineAlpha), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const QRectF dot(face.left() + 10, face.center().y() - circle / 2, circle, circle);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::fill(accent));
        p.drawEllipse(dot);
        IconPainter::paint(p, AppIcons::plus, dot.adjusted(3, 3, -3, -3), AppColors::onAccent(), 2.2);
        const QRectF text(dot.right() + 6, face.top(), face.right() - dot.right() - 6, face.height());
        AppText::labelStrong().withColor(&AppColors::accent).drawLine(p, text, faceText());
    }
};

}  // namespace

StoreWalletCard::StoreWalletCard(Plan plan, BillingTerm term, WalletAction onWallet, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), term_(term), onWallet_(std::move(onWallet)), body_(new QWidget(this)),
      balance_(new PressScale(0.98)) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(AppIcons::wallet, 22, &AppColors::accent), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(new StyledText(QStringLiteral("Balance"), [] { return AppText::caption(); }));
    amount_ = new StyledText(QString(), [] { return AppText::displayStyle(600, 18, 22, {}, true); });
    texts->addWidget(amount_);
    row->addLayout(texts, 1);
    balance_->setContent(content);
    balance_->setFocusRadius(10);
    const QPointer<StoreWalletCard> self(this);
    balance_->setTapAction([self] {
        if (!self || !self->onWallet_) return;
        const WalletAction action = self->onWallet_;   // the action may replace or delete us
        action(self->plan_, self->term_);
    });
    addFunds_ = new StoreAddFundsPill([self] {
        if (self) detach(showTopUpSheet(self), QStringLiteral("store[wallet]"));
    });
    auto* bodyLayout = new QHBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(balance_, 1);
    bodyLayout->addWidget(addFunds_, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body_);
    refresh();
}

bool StoreWalletCard::shows(const AppState& state) {
    const WalletArea& wallet = state.wallet();
    return wallet.walletAvailable() && wallet.walletCents().has_value();
}

void StoreWalletCard::setOrder(Plan plan, BillingTerm term) {
    plan_ = std::move(plan);
    term_ = term;
}

void StoreWalletCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (following_) return;
    following_ = true;
    AppScope::of(this, [this] { refresh(); });
    refresh();
}

void StoreWalletCard::refresh() {
    // Until shown the card may have no scope above it to read.
    if (!following_) {
        body_->hide();
        return;
    }
    const AppState& state = AppScope::read(this);
    // An unknown balance is never shown as a number.
    const bool shown = shows(state);
    if (shown) {
        const QString text = Fmt::price(double(*state.wallet().walletCents()) / 100);
        amount_->setText(text);
        balance_->setSemanticLabel(QStringLiteral("Wallet, ") + text);
    }
    body_->setVisible(shown);
}

// ---- StoreSectionHeading

StoreSectionHeading::StoreSectionHeading(const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    title_ = new StyledText(title, [] { return AppText::headingSm(); }, false, this);
    title_->setAccessibleName(title);
    if (trailing_) trailing_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool StoreSectionHeading::wrapsAt(int width) const {
    if (!trailing_ || trailing_->isHidden()) return false;
    return title_->sizeHint().width() + gap + trailing_->sizeHint().width() > width;
}

bool StoreSectionHeading::isWrapped() const { return wrapsAt(width()); }

QSize StoreSectionHeading::sizeHint() const {
    const QSize title = title_->sizeHint();
    if (!trailing_ || trailing_->isHidden()) return title;
    const QSize tail = trailing_->sizeHint();
    return QSize(title.width() + gap + tail.width(), std::max(title.height(), tail.height()));
}

QSize StoreSectionHeading::minimumSizeHint() const {
    const int width = std::max(title_->minimumSizeHint().width(), trailing_ ? trailing_->minimumSizeHint().width() : 0);
    return QSize(width, heightForWidth(width));
}

int StoreSectionHeading::heightForWidth(int width) const {
    const int title = title_->sizeHint().height();
    if (!trailing_ || trailing_->isHidden()) return title;
    const int tail = trailing_->sizeHint().height();
    return wrapsAt(width) ? title + lineGap + tail : std::max(title, tail);
}

void StoreSectionHeading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const QSize title = title_->sizeHint();
    if (!trailing_ || trailing_->isHidden()) {
        title_->setGeometry(0, 0, w, title.height());
        return;
    }
    const QSize tail = trailing_->sizeHint();
    if (wrapsAt(w)) {
        title_->setGeometry(0, 0, w, title.height());
        trailing_->setGeometry(0, title.height() + lineGap, std::min(tail.width(), w), tail.height());
    } else {
        const int line = std::max(title.height(), tail.height());
        title_->setGeometry(0, (line - title.height()) / 2, w - tail.width() - gap, title.height());
        trailing_->setGeometry(w - tail.width(), (line - tail.height()) / 2, tail.width(), tail.height());
    }
}

// ---- StoreSpecStrip

StoreSpecStrip::StoreSpecStrip(Plan plan, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), shownValues_(valuesOf(plan_)), icon_(&iconFor(plan_)),
      valueFade_(new Tween(1, storeValueFade, Curves::easeOut(), this)),
      iconFade_(new Tween(1, storeIconFade, Curves::easeOut(), this)) {
    connect(valueFade_, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(iconFade_, &Tween::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

QStringList StoreSpecStrip::valuesOf(const Plan& plan) {
    return {QStringLiteral("%1 vCPU").arg(plan.vcpu), QStringLiteral("%1 GB").arg(plan.ramGb),
            QStringLiteral("%1 GB").arg(plan.storageGb)};
}

QStringList StoreSpecStrip::values() const { return shownValues_; }

void StoreSpecStrip::setPlan(Plan plan) {
    const QStringList values = valuesOf(plan);
    const IconSpec* icon = &iconFor(plan);
    plan_ = std::move(plan);
    if (values != shownValues_) {
        oldValues_ = shownValues_;
        shownValues_ = values;
        valueFade_->jumpTo(0);
        valueFade_->animateTo(1, isVisible());
    }
    if (icon != icon_) {
        oldIcon_ = icon_;
        icon_ = icon;
        iconFade_->jumpTo(0);
        iconFade_->animateTo(1, isVisible());
    }
    describe();
    update();
}

void StoreSpecStrip::describe() {
    setAccessibleName(QStringLiteral("Processor %1, Memory %2, Storage %3").arg(shownValues_[0], shownValues_[1], shownValues_[2]));
}

QSize StoreSpecStrip::sizeHint() const { return QSize(iconMinWidth + 60, height); }
QSize StoreSpecStrip::minimumSizeHint() const { return QSize(120, height); }

void StoreSpecStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 14, 14);

    qreal right = box.right();
    if (showsIcon()) {
        const QRectF circle(box.right() - padding - iconCircle, box.center().y() - iconCircle / 2.0, iconCircle, iconCircle);
        p.setPen(QPen(AppColors::border(), 1));
        p.drawEllipse(circle);
        const QRectF glyph = circle.adjusted(13, 13, -13, -13);
        const qreal t = iconFade_->value();
        if (oldIcon_ && t < 1) {
            p.setOpacity(1 - t);
            IconPainter::paint(p, *oldIcon_, glyph, AppColors::accent());
        }
        p.setOpacity(t);
        IconPainter::paint(p, *icon_, glyph, AppColors::accent());
        p.setOpacity(1);
        right = circle.left() - padding / 2.0;
    }

    static const QStringList labels{QStringLiteral("Processor"), QStringLiteral("Memory"), QStringLiteral("Storage")};
    const qreal column = (right - box.left()) / 3;
    const AppTextStyle label = AppText::caption();
    const AppTextStyle value = AppText::displayStyle(600, 18, 22, {}, true);
    const qreal t = valueFade_->value();
    for (int i = 0; i < 3; ++i) {
        const QRectF cell(box.left() + i * column, box.top(), column, box.height());
        if (i > 0) {
            p.setPen(QPen(AppColors::divider(), 1));
            p.drawLine(QPointF(cell.left(), box.top() + 14), QPointF(cell.left(), box.bottom() - 14));
        }
        const QRectF inner = cell.adjusted(padding, 14, -8, -14);
        drawStoreFitted(p, label, QRectF(inner.left(), inner.top(), inner.width(), label.lineHeight()), labels[i],
                        Qt::AlignLeft | Qt::AlignVCenter);
        const QRectF valueBox(inner.left(), inner.bottom() - value.lineHeight(), inner.width(), value.lineHeight());
        if (t < 1 && oldValues_.size() == 3 && oldValues_[i] != shownValues_[i]) {
            p.setOpacity(1 - t);
            drawStoreFitted(p, value, valueBox, oldValues_[i], Qt::AlignLeft | Qt::AlignVCenter);
            p.setOpacity(t);
        }
        drawStoreFitted(p, value, valueBox, shownValues_[i], Qt::AlignLeft | Qt::AlignVCenter);
        p.setOpacity(1);
    }
}

// ---- StoreTabTag

StoreTabTag::StoreTabTag(const QString& label, ColorRef color, const IconSpec* icon, QWidget* parent)
    : QWidget(parent), label_(label), color_(color), icon_(icon) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

namespace {
AppTextStyle storeTagText() {
    return AppText::interfaceStyle(700, StoreTabTag::textSize, 11, &AppColors::onAccent);
}
}  // namespace

QSize StoreTabTag::sizeHint() const {
    const qreal text = storeTagText().advance(label_);
    const qreal icon = icon_ ? iconSize + iconGap : 0;
    return QSize(int(std::ceil(paddingX * 2 + icon + text + border * 2)), tagHeight);
}

void StoreTabTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const qreal r = box.height() / 2;
    p.setPen(QPen(AppColors::pageOf(this), border));
    p.setBrush(AppColors::fill(color_.resolve()));
    p.drawRoundedRect(box, r, r);
    qreal x = box.left() + paddingX;
    if (icon_) {
        IconPainter::paint(p, *icon_, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), AppColors::onAccent());
        x += iconSize + iconGap;
    }
    storeTagText().drawLine(p, QRectF(x, box.top(), box.right() - x, box.height()), label_);
}

// ---- StorePlanTabs

// One plan's tab: its name on the accent fill when selected.
class StorePlanTab final : public PressScale {
public:
    StorePlanTab(QWidget* parent) : PressScale(0.97, parent), fill_(new Tween(0, storeTabFill, Curves::easeOut(), this)) {
        QObject::connect(fill_, &Tween::changed, this, qOverload<>(&QWidget::update));
        setInMutuallyExclusiveGroup(true);
        setFocusRadius(10);
        setHoverFill(false);
    }

    void set(const QString& name, bool selected, const QString& label) {
        name_ = name;
        setSelected(selected);
        setSemanticLabel(label);
        fill_->animateTo(selected ? 1 : 0, isVisible());
        update();
    }
    QString faceText() const override { return name_; }

protected:
    QSize faceSizeHint() const override { return QSize(60, StorePlanTabs::tabHeight); }
    QSize faceMinimumSizeHint() const override { return QSize(24, StorePlanTabs::tabHeight); }
    void paintFace(QPainter& p, const QRectF& face) override {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = fill_->value();
        if (t > 0) {
            p.setOpacity(t);
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::fill(AppColors::accent()));
            p.drawRoundedRect(face, 10, 10);
            p.setOpacity(1);
        }
        const QColor color = AppColors::lerp(AppColors::textSecondary(), AppColors::onAccent(), t);
        drawStoreFitted(p, AppText::labelStrong().withColor(color), face.adjusted(8, 0, -8, 0), name_, Qt::AlignCenter);
    }

private:
    Tween* fill_;
    QString name_;
};

StorePlanTabs::StorePlanTabs(QList<Plan> plans, int selected, OutOfStock outOfStock, Select onSelect, QWidget* parent)
    : QWidget(parent), selected_(selected), onSelect_(std::move(onSelect)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(tagRise + trayPadding * 2 + tabHeight);
    set(std::move(plans), selected, std::move(outOfStock));
}

QString StorePlanTabs::semanticLabel(const Plan& plan, bool outOfStock) {
    const std::optional<TermOffer> month = plan.offer(QStringLiteral("month"));
    const double monthly = month ? double(month->priceCents) / 100 : BillingTerm(BillingTerm::month).priceFor(plan);
    QString label = plan.name + QStringLiteral(", ") + Fmt::price(monthly) + QStringLiteral("/mo");
    if (plan.popular) label += QStringLiteral(", most popular");
    if (outOfStock) label += QStringLiteral(", out of stock");
    return label;
}

void StorePlanTabs::set(QList<Plan> plans, int selected, OutOfStock outOfStock) {
    plans_ = std::move(plans);
    selected_ = selected;
    outOfStock_ = std::move(outOfStock);
    while (tabs_.size() > plans_.size()) delete tabs_.takeLast();
    while (tabs_.size() < plans_.size()) {
        auto* tab = new StorePlanTab(this);
        const int index = int(tabs_.size());
        const QPointer<StorePlanTabs> self(this);
        tab->setTapAction([self, index] {
            if (self) self->tapped(index);
        });
        tab->show();
        tabs_.append(tab);
    }
    // Tags are rebuilt with the tabs' state; they are few and carry no state of their own.
    for (StoreTabTag* tag : findChildren<StoreTabTag*>(Qt::FindDirectChildrenOnly)) delete tag;
    for (int i = 0; i < plans_.size(); ++i) {
        const Plan& plan = plans_[i];
        const bool soldOut = outOfStock_ && outOfStock_(plan);
        tabs_[i]->set(plan.name, i == selected_, semanticLabel(plan, soldOut));
        StoreTabTag* tag = nullptr;
        if (soldOut) tag = new StoreTabTag(QStringLiteral("Out of stock"), &AppColors::warning, nullptr, this);
        else if (plan.popular) tag = new StoreTabTag(QStringLiteral("Popular"), &AppColors::accent, &AppIcons::sparkle, this);
        if (tag) {
            tag->setProperty("storeTab", i);
            tag->show();
        }
    }
    place();
    update();
}

void StorePlanTabs::tapped(int index) {
    if (index == selected_ || index < 0 || index >= plans_.size()) return;
    Haptics::impact(HapticImpact::selection);
    if (onSelect_) {
        const Select action = onSelect_;   // the action may replace or delete us
        action(index);
    }
}

void StorePlanTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void StorePlanTabs::place() {
    if (tabs_.isEmpty()) return;
    const qreal inner = width() - trayPadding * 2;
    const qreal each = inner / tabs_.size();
    for (int i = 0; i < tabs_.size(); ++i) {
        const int left = trayPadding + int(std::lround(i * each));
        const int right = trayPadding + int(std::lround((i + 1) * each));
        tabs_[i]->setGeometry(left, tagRise + trayPadding, right - left, tabHeight);
    }
    for (StoreTabTag* tag : findChildren<StoreTabTag*>(Qt::FindDirectChildrenOnly)) {
        const int i = tag->property("storeTab").toInt();
        if (i < 0 || i >= tabs_.size()) continue;
        const QRect tab = tabs_[i]->geometry();
        const QSize size = tag->sizeHint();
        tag->setGeometry(std::max(0, tab.right() - size.width() + 2), 0, size.width(), size.height());
        tag->raise();
    }
}

void StorePlanTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface3());
    p.drawRoundedRect(QRectF(0, tagRise, width(), height() - tagRise), trayRadius, trayRadius);
}

// ---- StoreRegionPills

StoreRegionPills::StoreRegionPills(Plan plan, std::optional<Region> selected, Select onSelect, QWidget* parent)
    : QWidget(parent), plan_(std::move(plan)), selected_(std::move(selected)), onSelect_(std::move(onSelect)),
      notice_(new NoRegionsCard), row_(new QWidget) {
    new StorePillFlow(pillGap, row_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(noticeGap);
    layout->addWidget(notice_);
    layout->addWidget(row_);
    refresh();
}

void StoreRegionPills::set(Plan plan, std::optional<Region> selected) {
    plan_ = std::move(plan);
    selected_ = std::move(selected);
    refresh();
}

void StoreRegionPills::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (following_) return;
    following_ = true;
    AppScope::of(this, [this] { refresh(); });
    refresh();
}

void StoreRegionPills::refresh() {
    // Until shown the pills may have no scope above them to read.
    if (!following_) return;
    const QList<Region>& regions = AppScope::read(this).catalogue().regions();
    QList<Region> selling;
    QList<Region> notSelling;
    bool anyAvailable = false;
    for (const Region& region : regions) {
        if (!region.available) continue;
        anyAvailable = true;
        (region.sells(plan_) ? selling : notSelling).append(region);
    }
    for (const Region& region : regions)
        if (!region.available) notSelling.append(region);

    notice_->setPlan(anyAvailable ? std::optional(plan_) : std::nullopt);
    notice_->setVisible(selling.isEmpty());

    // Pills are kept and updated in place, so focus and the latency they show survive a reload.
    const qsizetype total = selling.size() + notSelling.size();
    while (pills_.size() > total) delete pills_.takeLast();
    const QPointer<StoreRegionPills> self(this);
    for (qsizetype i = 0; i < total; ++i) {
        const bool sells = i < selling.size();
        const Region& region = sells ? selling[i] : notSelling[i - selling.size()];
        const bool chosen = selected_ && selected_->code == region.code;
        RegionPill::Action tap;
        if (sells) {
            tap = [self, region] {
                if (!self || !self->onSelect_) return;
                const Select action = self->onSelect_;   // the action may replace or delete us
                action(region);
            };
        }
        if (i < pills_.size()) {
            pills_[i]->set(region, chosen, plan_, std::move(tap));
        } else {
            auto* pill = new RegionPill(region, chosen, plan_, std::move(tap));
            row_->layout()->addWidget(pill);
            pills_.append(pill);
        }
    }
    row_->setVisible(!pills_.isEmpty());
    row_->updateGeometry();
}

// ---- StoreSummaryBar

StoreSummaryBar::StoreSummaryBar(Order order, QWidget* price, const QString& renewal, QWidget* button, QWidget* parent)
    : QWidget(parent), order_(std::move(order)) {
    title_ = new StyledText(QString(), [] { return AppText::displayStyle(600, 16, 21); });
    renewal_ = new StyledText(renewal, [] { return AppText::footnote(); });
    availability_ = new StyledText(QString(), [this] {
        return AppText::caption().withColor(isAvailable() ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning));
    }, true);
    availability_->setWrapByLines(true);
    availabilityIcon_ = new AppIcon(AppIcons::check, 13, &AppColors::online);

    auto* availabilityRow = new QHBoxLayout;
    availabilityRow->setContentsMargins(0, 2, 0, 0);
    availabilityRow->setSpacing(6);
    availabilityRow->addWidget(availabilityIcon_, 0, Qt::AlignTop);
    availabilityRow->addWidget(availability_, 1);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(title_);
    left->addWidget(renewal_);
    left->addLayout(availabilityRow);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    if (price) {
        price->setMaximumWidth(priceMaxWidth);
        right->addWidget(price, 0, Qt::AlignRight);
    }
    auto* due = new StyledText(QStringLiteral("Due today"), [] { return AppText::footnote(); });
    due->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(due, 0, Qt::AlignRight);
    right->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    top->addLayout(left, 1);
    top->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    layout->addLayout(top);
    if (button) layout->addWidget(button);
    refresh();
}

void StoreSummaryBar::setOrder(Order order, const QString& renewal) {
    order_ = std::move(order);
    renewal_->setText(renewal);
    refresh();
}

QString StoreSummaryBar::availabilityText() const { return availability_->text(); }

QString StoreSummaryBar::availability(const Order& order) {
    if (order.outOfStockEverywhere)
        return order.plan.name + QStringLiteral(" is out of stock in every region right now. Another plan may be in stock, "
                                                "or check back soon.");
    if (!order.region) return QStringLiteral("No server has room right now");
    const Region& region = *order.region;
    if (order.inStock) return QStringLiteral("In stock in ") + region.name;
    if (region.available) return region.name + QStringLiteral(": ") + region.outOfStockText(order.plan);
    const QString message = region.unavailableMessage.value_or(QString()).trimmed();
    return region.name + QStringLiteral(": ") + (message.isEmpty() ? QStringLiteral("No servers available right now") : message);
}

void StoreSummaryBar::refresh() {
    title_->setText(order_.plan.name + QStringLiteral(" · ") + order_.term.label());
    const bool ok = isAvailable();
    AppIcon* icon = availabilityIcon_;
    icon->setSpec(ok ? AppIcons::check : AppIcons::exclaim);
    icon->setColor(ok ? ColorRef(&AppColors::online) : ColorRef(&AppColors::warning));
    availability_->setText(availability(order_));
    availability_->setAccessibleName(availability_->text());
    availability_->update();
}

void StoreSummaryBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface1());
    p.fillRect(QRect(0, 0, width(), 1), AppColors::divider());
}

// ---- StoreSkeleton

StoreSkeleton::StoreSkeleton(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    blocks->addWidget(new SkeletonBlock(120, 150, 18), 0, Qt::AlignHCenter);
    blocks->addWidget(new SkeletonBlock(160, 20, 6), 0, Qt::AlignHCenter);
    blocks->addWidget(new SkeletonBlock(220, 12, 4), 0, Qt::AlignHCenter);
    auto* three = new QHBoxLayout;
    three->setContentsMargins(0, 0, 0, 0);
    three->setSpacing(10);
    for (int i = 0; i < 3; ++i) three->addWidget(new SkeletonBlock(std::nullopt, 36, 10), 1);
    blocks->addLayout(three);
    for (int i = 0; i < 4; ++i) blocks->addWidget(new SkeletonBlock(std::nullopt, 52, 12));
    blocks->addWidget(new SkeletonBlock(std::nullopt, 54, 14));
    // The placeholders say nothing themselves: the whole is one live region.
    LiveRegion::mark(this, QStringLiteral("Loading plans"), LiveRegion::Inside::nothing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Shimmer(column));
    layout->addStretch(1);
}

// ---- StoreNoPlans, StoreCatalogueFailed

namespace {

// A centred title, a line under it and one text button.
void fillStoreState(QWidget* view, const QString& title, const QString& text, const QString& action,
                    std::function<void()> retry, bool live) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 0, 32, 48);
    layout->setSpacing(6);
    layout->addStretch(1);
    auto* heading = new StyledText(title, [] { return AppText::displayStyle(600, 16, 21); }, true);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    heading->setAccessibleName(title);
    auto* line = new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setAccessibleName(text);
    if (live) {
        // The title alone is announced; the line and the button stay reachable as usual.
        auto* region = new QWidget;
        auto* regionLayout = new QVBoxLayout(region);
        regionLayout->setContentsMargins(0, 0, 0, 0);
        regionLayout->addWidget(heading);
        LiveRegion::mark(region, title, LiveRegion::Inside::nothing);
        layout->addWidget(region);
    } else {
        layout->addWidget(heading);
    }
    layout->addWidget(line);
    layout->addSpacing(8);
    layout->addWidget(new AppTextButton(action, std::move(retry)), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

}  // namespace

StoreNoPlans::StoreNoPlans(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    fillStoreState(this, QStringLiteral("No plans available"), QStringLiteral("Nothing is on sale right now. Check back soon."),
                   QStringLiteral("Check again"), std::move(retry), false);
}

StoreCatalogueFailed::StoreCatalogueFailed(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
    fillStoreState(this, QStringLiteral("Couldn't load the plans"), QStringLiteral("Check the connection, then try again."),
                   QStringLiteral("Try again"), std::move(retry), true);
}
