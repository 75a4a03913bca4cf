#pragma once

#include "records/api_payment_method.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class ApiException;
class AppChip;
class AppState;
class PaymentCardRow;
class PrimaryButton;
class QWidget;
class Spinner;
class StyledText;
class VerifyEmailBanner;

// Where a top-up comes from. This client offers cards only.
enum class TopUpSource { card, play };

// The "Add money" sheet: an amount from fixed chips, charged to a saved card (or one added on
// the spot). One idempotency key lives as long as one attempt at one amount with one card, so
// pressing again after a lost answer repeats the same charge instead of making a second one.
class TopUpSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<qint64, 6> amounts{499, 999, 1999, 2499, 4999, 9999};
    static constexpr qint64 noShortfallAmount = 999;

    // The first chip that covers the shortfall; 999 without one, 9999 above every chip.
    static qint64 amountFor(std::optional<qint64> shortfallCents);

    TopUpSheet(AppState& state, std::optional<qint64> shortfallCents, QWidget* parent = nullptr);

    // What the wallet lacks, as the sheet was opened for; none without a shortfall.
    std::optional<qint64> shortfallCents() const { return shortfall_; }
    qint64 chosenCents() const { return cents_; }
    const QList<AppChip*>& chips() const { return chips_; }
    PaymentCardRow* sources() const { return sources_; }
    PrimaryButton* payButton() const { return pay_; }
    QString shortfallText() const;   // "" without a shortfall
    QString footnoteText() const;    // "" while hidden
    QString errorText() const;       // "" while no refusal shows
    bool busy() const { return charge_.busy(); }
    // The loaded saved cards, none until the first load ends.
    const std::optional<QList<ApiPaymentMethod>>& savedCards() const { return cards_; }

private:
    std::optional<ApiPaymentMethod> payingCard() const;
    bool payable() const;
    // Why card entry is closed, by the account's switch and the provider key; none when open.
    std::optional<QString> cardEntryClosed() const;
    bool emailVerified() const;
    void refresh();
    void pickAmount(qint64 cents);
    void tapSource(int index);
    void submit();
    void setError(const QString& text);
    void loadCards();
    void addCard();

    QPointer<AppState> state_;
    std::optional<qint64> shortfall_;
    qint64 cents_;
    TopUpSource source_ = TopUpSource::card;
    std::optional<QList<ApiPaymentMethod>> cards_;
    std::optional<QString> pickedId_;
    std::optional<QString> pendingKey_;

    StyledText* shortfallLine_;
    QList<AppChip*> chips_;
    Spinner* spinner_;
    PaymentCardRow* sources_;
    StyledText* footnote_;
    QWidget* errorRow_;
    StyledText* error_;
    PrimaryButton* pay_;
    VerifyEmailBanner* banner_;
    ScreenAction charge_{QStringLiteral("wallet[top-up]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The text shown for a refused top-up.
QString topUpRefusal(const ApiException& error);

// Opens the add-money sheet with `shortfallCents` preset, only while the account has a
// wallet; completes when it closes.
QCoro::Task<> showTopUpSheet(QWidget* context, std::optional<qint64> shortfallCents = std::nullopt);

// After a refusal for a low balance: the sheet sized to what is missing, or, when money cannot
// be added, the refusal (or `message`) as a toast.
QCoro::Task<> showTopUpForShortfall(QWidget* context, qint64 priceCents, ApiException error,
                                    std::optional<QString> message = std::nullopt);

// A paid change of a phone sent behind the e-mail check: a low balance opens the top-up for
// the shortfall of `priceCents`, another refusal is toasted; nothing more once `shown` says
// the caller is gone. True when the change went through.
QCoro::Task<bool> payBehindVerifiedEmail(QWidget* context, std::function<QCoro::Task<>()> change, QString reason,
                                         qint64 priceCents, std::function<bool()> shown);
