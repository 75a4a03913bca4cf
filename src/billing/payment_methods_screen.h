#pragma once

#include "models/wallet_entry.h"
#include "records/api_payment_method.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppTextButton;
class PaymentCardRow;
class PullToRefresh;
class QVBoxLayout;
class Spinner;
class StyledText;
class SettingsGroup;
class SettingsRow;

// "Cards and top-up options": the saved cards as a row of faces and the add tile, how the
// chosen card is used, the top-ups paid with it, adding a card and removing one that is not the
// default. Inside the settings dialog it has no back control.
class PaymentMethodsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Cards and top-up options");
    static inline const QString defaultUsage = QStringLiteral("Charged for top-ups and renewals");
    static inline const QString otherUsage = QStringLiteral("On the account; your default card is charged");
    static inline const QString noReceipts = QStringLiteral("Nothing added with this card yet.");

    explicit PaymentMethodsScreen(QWidget* parent = nullptr);

    // The position in the sources row shown as chosen: the user's pick, else the first default
    // card, else 0; held to the row (the add tile last).
    static int chosenIndex(std::optional<int> picked, const QList<ApiPaymentMethod>& cards);

    const std::optional<QList<ApiPaymentMethod>>& cards() const { return cards_; }
    bool loading() const { return loading_; }
    PaymentCardRow* cardRow() const { return row_; }
    // The usage line under the chosen card, "" when none shows.
    QString usageText() const;
    // "Remove" beside the usage line, or null while it does not show.
    AppTextButton* removeButton() const;
    // The receipt rows of the chosen card, in order; empty while none are listed.
    QList<SettingsRow*> receiptRows() const;
    bool showsNoReceipts() const;
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void tapped(int index);
    void buildReceipts(const std::optional<QList<WalletEntry>>& entries);
    // The cards, then the wallet; a refusal of either ends the wait with what is known.
    void load();
    void loadRefused();
    QCoro::Task<> refresh();
    void addCard();
    // Asks first; the card goes only while the screen is still in place.
    void remove(const ApiPaymentMethod& card);
    void removeConfirmed(const ApiPaymentMethod& card);
    // Puts the screen's list back into the state.
    void publish();
    bool open() const;

    std::optional<QList<ApiPaymentMethod>> cards_;
    bool loading_ = true;
    std::optional<int> picked_;

    QVBoxLayout* headerSlot_;
    QWidget* header_ = nullptr;
    Spinner* spinner_;
    PaymentCardRow* row_;
    QWidget* below_;
    StyledText* usage_;
    AppTextButton* remove_;
    QVBoxLayout* receiptsSlot_;
    SettingsGroup* receipts_ = nullptr;
    QList<SettingsRow*> receiptRows_;
    StyledText* empty_;
    std::optional<QList<WalletEntry>> receiptsShown_;
    PullToRefresh* pull_;
    ScreenAction removal_{QStringLiteral("billing[cards]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};
