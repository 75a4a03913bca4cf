#pragma once

#include "models/billing_term.h"
#include "models/plan.h"
#include "models/region.h"
#include "records/api_coupon_preview.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class PurchaseEnd;
class AppState;
class AppTextField;
class CouponBox;
class LifetimeCouponNote;
class OrderHeader;
class OrderLine;
class PrimaryButton;
class Purchase;
class QVBoxLayout;
class Stepper;
class StyledText;
class VerifyEmailBanner;
class WalletPayment;
enum class PurchaseEnd;

// The order form for one plan, term, region and Android version: quantity, names, coupon (one
// phone only), amounts, how the wallet pays, and the create button that hands the order to its
// Purchase. A sheet over the narrow store, or the order panel of the wide one.
class CheckoutSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxQuantity = 10;

    CheckoutSheet(AppState& state, const Plan& plan, BillingTerm term, const Region& region, const QString& androidVersion,
                  bool embedded, std::function<void()> onRegionSoldOut = {}, QWidget* parent = nullptr);
    ~CheckoutSheet() override;

    // The store hands over its selection again; anything new is an order change. A plan from
    // another catalogue load is new even when it compares equal.
    void setOrder(const Plan& plan, BillingTerm term, const Region& region, const QString& androidVersion);
    // The phones to lay the landing under: the store page beneath a sheet.
    void setLanding(QWidget* landing) { landing_ = landing; }

    int quantity() const { return quantity_; }
    void setQuantity(int quantity);
    QStringList names() const;
    bool busy() const { return busy_; }
    const std::optional<ApiCouponPreview>& couponQuote() const { return quote_; }
    Purchase* purchase() const { return purchase_; }
    QString defaultName() const { return defaultName_; }
    const Region& liveRegion() const { return live_; }
    QString androidVersion() const;
    qint64 dueCents() const;

    // What the parts show, for the store and for tests.
    Stepper* stepper() const { return stepper_; }
    AppTextField* nameField() const { return nameField_; }
    QString namesLine() const;   // "" while hidden
    OrderLine* amountLine() const { return amount_; }
    OrderLine* couponLine() const { return coupon_; }
    QString dueText() const;
    CouponBox* couponBox() const { return couponBox_; }   // null above one phone
    QString warningText() const;   // "" while hidden
    QString renewalText() const;
    QString singleDayText() const;   // "" while hidden
    WalletPayment* walletPayment() const { return wallet_; }   // hidden without a wallet
    PrimaryButton* createButton() const { return create_; }
    QString title() const;

private:
    void build(bool embedded);
    void refresh();
    void orderChanged();
    void create();
    void storeQuote(std::optional<ApiCouponPreview> quote);
    void runCreate();
    // How the purchase ended; none when it failed.
    void created(std::optional<PurchaseEnd> end);
    // The catalogue and regions now, the balance after the first frame.
    void startLoads(AppState& current);

    QPointer<AppState> state_;
    Plan plan_;
    quint64 generation_;
    BillingTerm term_;
    Region region_;
    QString version_;
    bool embedded_;
    std::function<void()> onRegionSoldOut_;
    QPointer<QWidget> landing_;

    int quantity_ = 1;
    QString defaultName_;
    bool busy_ = false;
    std::optional<ApiCouponPreview> quote_;
    Purchase* purchase_;
    Region live_;

    VerifyEmailBanner* banner_;
    OrderHeader* order_;
    Stepper* stepper_;
    AppTextField* nameField_;
    StyledText* names_;
    OrderLine* amount_;
    OrderLine* coupon_;
    LifetimeCouponNote* lifetime_;
    StyledText* due_;
    QWidget* couponSlot_;
    QVBoxLayout* couponLayout_;
    CouponBox* couponBox_ = nullptr;
    QWidget* warning_;
    StyledText* warningText_;
    StyledText* renewal_;
    StyledText* singleDay_;
    WalletPayment* wallet_;
    PrimaryButton* create_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The checkout as a sheet over `context` (the narrow store); completes when it closes.
QCoro::Task<> showCheckoutSheet(QWidget* context, QString androidVersion, Plan plan, Region region, BillingTerm term);
