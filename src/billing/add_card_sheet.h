#pragma once

#include "records/api_payment_method.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class AppTextField;
class PrimaryButton;
class StyledText;
struct CardDetails;

// The add-card form: number, expiry, CVC and postcode, checked here when "Save card" is
// pressed, sent to the payment provider and the resulting token saved with the service. The
// full number and CVC never reach the service or the log.
class AddCardSheet : public QWidget {
    Q_OBJECT
public:
    AddCardSheet(AppState& state, std::shared_ptr<std::optional<ApiPaymentMethod>> result, QWidget* parent = nullptr);

    AppTextField* numberField() const { return number_; }
    AppTextField* expiryField() const { return expiry_; }
    AppTextField* cvcField() const { return cvc_; }
    AppTextField* postalField() const { return postal_; }
    PrimaryButton* saveButton() const { return save_; }
    QString errorText() const;   // "" when no error line shows
    QString brandText() const;   // the brand shown at the number's end; "" for an unknown one
    bool busy() const { return busy_; }

private:
    CardDetails details() const;
    void numberChanged();
    void setBusy(bool busy);
    void showError(const QString& text);
    void save();
    void submit(const CardDetails& typed);

    QPointer<AppState> state_;
    std::shared_ptr<std::optional<ApiPaymentMethod>> result_;
    bool busy_ = false;

    AppTextField* number_ = nullptr;
    StyledText* brand_ = nullptr;
    AppTextField* expiry_ = nullptr;
    AppTextField* cvc_ = nullptr;
    AppTextField* postal_ = nullptr;
    QWidget* errorRow_ = nullptr;
    StyledText* error_ = nullptr;
    PrimaryButton* save_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the add-card sheet; completes with the saved card, or none when it was closed first.
QCoro::Task<std::optional<ApiPaymentMethod>> showAddCardSheet(QWidget* context);
