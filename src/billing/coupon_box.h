#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "records/api_coupon_preview.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class AppTextButton;
class AppTextField;
class SecondaryButton;
class StyledText;

// The checkout's coupon code: a link that opens a code field, the check at the service, and
// the applied coupon with "Remove". Only the answer to the latest check that was not
// forgotten may change the box, since checks can overlap.
class CouponBox : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(std::optional<ApiCouponPreview>)>;

    CouponBox(AppState& state, const Plan& plan, BillingTerm term, std::optional<ApiCouponPreview> quote, Change onChange,
              QWidget* parent = nullptr);

    // The owner's order and applied coupon; another plan or term forgets a running check.
    void setOrder(const Plan& plan, BillingTerm term, std::optional<ApiCouponPreview> quote);
    // Drops the running check's answer; the error text and the applied quote stay. The owner
    // calls it when it hands over a plan that compares equal but is another one.
    void forget();

    bool isOpen() const { return open_; }
    bool checking() const { return checking_; }
    std::optional<QString> error() const { return error_; }
    QString code() const;
    AppTextButton* openButton() const { return opener_; }
    AppTextField* field() const { return field_; }
    SecondaryButton* applyButton() const { return apply_; }
    AppTextButton* removeButton() const { return remove_; }
    QString appliedText() const;
    QString descriptionText() const;

private:
    void refresh();
    void edited();
    void apply();

    QPointer<AppState> state_;
    Plan plan_;
    BillingTerm term_;
    std::optional<ApiCouponPreview> quote_;
    Change onChange_;
    bool open_ = false;
    bool checking_ = false;
    std::optional<QString> error_;
    quint64 checkNumber_ = 0;

    AppTextButton* opener_;
    QWidget* entry_;
    AppTextField* field_;
    SecondaryButton* apply_;
    QWidget* applied_;
    StyledText* appliedText_;
    StyledText* description_;
    AppTextButton* remove_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
