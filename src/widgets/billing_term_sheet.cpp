#include "widgets/billing_term_sheet.h"

#include "models/term_offer.h"
#include "state/catalogue_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int termSubtitleGap = 3;
constexpr int termListGap = 16;
constexpr int termGroupGap = 8;
constexpr int termAllTermsGap = 18;
constexpr int saleTagGap = 9;
constexpr int saleTagPaddingX = 8;
constexpr int saleTagPaddingY = 3;
constexpr qreal saleTagRadius = 10;
constexpr qreal saleTagAlpha = 0.14;
constexpr qreal termCheckSize = 16;
constexpr int shortTermDays = 30;

// "ON SALE" on a faint online ground.
class TermSaleTag final : public QWidget {
public:
    TermSaleTag() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override {
        const AppTextStyle style = AppText::micro();
        return {int(std::ceil(style.advance(BillingTermSheet::onSaleLabel))) + 2 * saleTagPaddingX,
                int(std::ceil(style.lineHeight())) + 2 * saleTagPaddingY};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withAlpha(AppColors::online(), saleTagAlpha));
        p.drawRoundedRect(rect(), saleTagRadius, saleTagRadius);
        AppText::micro().withColor(&AppColors::online).drawLine(p, rect(), BillingTermSheet::onSaleLabel, Qt::AlignCenter);
    }
};

// A list price struck through, shown before a lower sale price.
class TermListPrice final : public QWidget {
public:
    explicit TermListPrice(QString text) : text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(text_);
    }
    QSize sizeHint() const override {
        const AppTextStyle style = AppText::dataS();
        return {int(std::ceil(style.advance(text_))), int(std::ceil(style.lineHeight()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTextStyle style = AppText::dataS().withColor(&AppColors::textMuted);
        style.drawLine(p, rect(), text_);
        p.setPen(QPen(AppColors::textMuted(), 1));
        const qreal middle = height() / 2.0;
        p.drawLine(QPointF(0, middle), QPointF(style.advance(text_), middle));
    }

private:
    QString text_;
};

QWidget* termSaleHeading(int count) {
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new TermSaleTag, 0, Qt::AlignVCenter);
    row->addSpacing(saleTagGap);
    row->addWidget(new StyledText(BillingTermSheet::saleHeading(count), [] { return AppText::footnote(); }), 1,
                   Qt::AlignVCenter);
    return heading;
}

}  // namespace

BillingTermSheet::BillingTermSheet(BillingTerm current, Plan plan, QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(termSubtitleGap);
    layout->addWidget(new StyledText(subtitle, [] { return AppText::bodyXs(); }, true));
    layout->addSpacing(termListGap);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto termRow = [this, current, &plan](BillingTerm term) -> QWidget* {
        const bool isCurrent = term == current;
        const std::optional<TermOffer> offer = term.offerIn(plan);
        const bool onSale = offer && offer->onSale;
        const ColorRef::Token labelColor = isCurrent ? &AppColors::accent : &AppColors::textPrimary;
        const ColorRef::Token valueColor = isCurrent ? &AppColors::accent
                                           : onSale  ? &AppColors::online
                                                     : &AppColors::textPrimary;
        SettingsRow::Options row;
        row.label = term.label();
        row.labelColor = labelColor;
        row.value = term.displayIn(plan);
        row.valueStyle = AppText::dataS().withColor(valueColor);
        if (onSale && offer->priceCents < offer->listPriceCents) {
            row.badge = new TermListPrice(Fmt::price(offer->listPriceCents / 100.0));
        }
        row.status = statusOf(term, plan);
        if (onSale) row.statusColor = &AppColors::online;
        if (isCurrent) row.trailing = new AppIcon(AppIcons::check, termCheckSize, &AppColors::accent);
        row.onTap = [this, term] {
            if (ModalRoute* route = ModalRoute::of(this)) route->close(int(BillingTerm::Value(term)));
        };
        return new SettingsRow(row);
    };
    const QList<BillingTerm> terms = termsOf(plan);
    const QList<BillingTerm> sale = termsOnSale(plan);
    if (!sale.isEmpty()) {
        rows->addWidget(termSaleHeading(int(sale.size())));
        rows->addSpacing(termGroupGap);
        QList<QWidget*> saleRows;
        for (const BillingTerm term : sale) saleRows << termRow(term);
        rows->addWidget(new SettingsGroup(saleRows));
        rows->addSpacing(termAllTermsGap);
        rows->addWidget(new StyledText(allTermsLabel, [] { return AppText::eyebrow(); }));
        rows->addSpacing(termGroupGap);
    }
    QList<QWidget*> allRows;
    for (const BillingTerm term : terms) allRows << termRow(term);
    rows->addWidget(new SettingsGroup(allRows));
    layout->addWidget(new FitScroll(list), 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
}

QList<BillingTerm> BillingTermSheet::termsOf(const Plan& plan) {
    if (plan.terms.isEmpty()) return CatalogueArea::supportedTerms();
    QList<BillingTerm> terms;
    for (const TermOffer& offer : plan.terms) terms << BillingTerm::fromApiId(offer.termId);
    return terms;
}

QList<BillingTerm> BillingTermSheet::termsOnSale(const Plan& plan) {
    QList<BillingTerm> sale;
    for (const BillingTerm term : termsOf(plan)) {
        if (const auto offer = term.offerIn(plan); offer && offer->onSale) sale << term;
    }
    return sale;
}

QString BillingTermSheet::saleHeading(int count) {
    if (count == 1) return QStringLiteral("One term is discounted");
    return QStringLiteral("%1 terms are discounted").arg(count);
}

QString BillingTermSheet::statusOf(BillingTerm term, const Plan& plan) {
    if (const auto offer = term.offerIn(plan); offer && offer->onSale) {
        return offer->saleLabel.isEmpty() ? QStringLiteral("%1% off").arg(offer->discountPct()) : offer->saleLabel;
    }
    if (const int savings = term.savingsIn(plan); savings > 0) return QStringLiteral("Save %1%").arg(savings);
    if (term.days() < shortTermDays) return QStringLiteral("Short-term rate");
    return {};
}

QCoro::Task<> showBillingTermSheet(QWidget* context, BillingTerm current, std::function<void(BillingTerm)> onPicked,
                                   Plan plan) {
    const AppSheetRoute::Builder build = [current, plan](QWidget* scope) {
        return new BillingTermSheet(current, plan, scope);
    };
    const QVariant chosen = co_await showAppSheet(context, build);
    bool known = false;
    const int value = chosen.toInt(&known);
    if (!chosen.isValid() || !known || value < 0 || value >= int(BillingTerm::all.size())) co_return;
    if (onPicked) onPicked(BillingTerm(BillingTerm::Value(value)));
}
