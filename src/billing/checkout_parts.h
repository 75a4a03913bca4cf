#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/term_offer.h"
#include "theme/app_text_style.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ApiCouponPreview;
class ChoicePill;
class ChoiceRing;
class OrderChip;
class QVBoxLayout;
class StyledText;

// How the plan renews after today's payment, with or without a coupon.
QString renewalLine(const std::optional<ApiCouponPreview>& quote, const Plan& plan, BillingTerm term);
// Names for `count` new phones of `plan`, counting on from the account's phones of that plan
// and skipping any name a phone of the account already carries.
QStringList defaultDeviceNames(const AppState& state, const Plan& plan, int count);
QString defaultDeviceName(const AppState& state, const Plan& plan);
// The terms the plan is sold for: its offers in its order, else every supported term.
QList<BillingTerm> termsOf(const Plan& plan);
// What one phone of the order costs today: the coupon's total, else the term's price.
qint64 orderCents(const Plan& plan, BillingTerm term, const std::optional<ApiCouponPreview>& quote);

// The term's price on one line, in the online colour on sale, with the struck list price
// beside it when the sale lowers it. Scales down to fit its width.
class TermPrice : public QWidget {
    Q_OBJECT
public:
    TermPrice(const Plan& plan, BillingTerm term, std::function<AppTextStyle()> style, QWidget* parent = nullptr);

    void set(const Plan& plan, BillingTerm term);
    QString text() const { return text_; }
    QString listPriceText() const { return listPrice_; }   // "" when none is struck

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<AppTextStyle()> style_;
    QString text_;
    QString listPrice_;
    bool onSale_ = false;
};

// A small pill on a tinted ground: a sale's label, or how much a term saves.
class TagPill : public QWidget {
    Q_OBJECT
public:
    TagPill(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The sale's label in capitals, else "<discount>% OFF".
class SaleTag : public TagPill {
    Q_OBJECT
public:
    explicit SaleTag(const TermOffer& offer, QWidget* parent = nullptr);
    static QString textFor(const TermOffer& offer);
};

class SavingsTag : public TagPill {
    Q_OBJECT
public:
    explicit SavingsTag(int percentage, QWidget* parent = nullptr);
    static QString textFor(int percentage);
};

// The head of an order: what is bought, its region and Android version chips (the version's
// hidden when there is none), and the term's price with the sale's tag under it while on sale.
class OrderHeader : public QWidget {
    Q_OBJECT
public:
    explicit OrderHeader(std::function<AppTextStyle()> titleStyle, QWidget* parent = nullptr);

    void set(const QString& title, const QString& region, const QString& version, const Plan& plan, BillingTerm term);

    StyledText* title() const { return title_; }
    TermPrice* price() const { return price_; }
    SaleTag* saleTag() const { return sale_; }   // null while the term is not on sale
    QStringList chipTexts() const;               // the shown chips'

private:
    StyledText* title_;
    OrderChip* regionChip_;
    OrderChip* versionChip_;
    TermPrice* price_;
    QWidget* saleSlot_;
    QVBoxLayout* saleLayout_;
    SaleTag* sale_ = nullptr;
};

// One term of a plan to pick: ring, label with its sale or savings tag, price and price per day.
class TermTile : public PressScale {
    Q_OBJECT
public:
    TermTile(BillingTerm term, const Plan& plan, bool selected, Action press, QWidget* parent = nullptr);

    BillingTerm term() const { return term_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The term's prices and tag as `plan` has them, changed in place.
    void setPlan(const Plan& plan);
    QString perDayText() const;
    TermPrice* price() const { return price_; }
    QWidget* tag() const { return tag_; }

    static QString perDayFor(const Plan& plan, BillingTerm term);
    static QString semanticLabelFor(const Plan& plan, BillingTerm term);

private:
    void showTag(const Plan& plan);

    BillingTerm term_;
    bool selected_;
    ChoiceRing* ring_;
    StyledText* label_;
    TagPill* tag_ = nullptr;
    TermPrice* price_;
    StyledText* perDay_;
};

// One Android version to pick.
class VersionCard : public PressScale {
    Q_OBJECT
public:
    VersionCard(const QString& label, bool selected, Action press, QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setSelected(bool selected);

private:
    QString label_;
    ChoicePill* pill_;
};

// Says a lifetime coupon keeps its discount on every renewal.
class LifetimeCouponNote : public QWidget {
    Q_OBJECT
public:
    explicit LifetimeCouponNote(const QString& code, QWidget* parent = nullptr);
    QString text() const;
    void setCode(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* text_;
};

// A disc in the accent gradient carrying a check mark.
class CheckDisc : public QWidget {
    Q_OBJECT
public:
    static constexpr int standardSize = 16;
    explicit CheckDisc(int size = standardSize, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
};
