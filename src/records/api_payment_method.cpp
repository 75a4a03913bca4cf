/*
 * Reads one saved card from its JSON object and builds a display label out of the other accessors.
 */
#include "records/api_payment_method.h"

using namespace Qt::Literals::StringLiterals;

QString ApiPaymentMethod::id() const { return requiredText("id"_L1); }
QString ApiPaymentMethod::brand() const { return text("brand"_L1); }
QString ApiPaymentMethod::last4() const { return text("last4"_L1); }
bool ApiPaymentMethod::isDefault() const { return flag("is_default"_L1); }

QString ApiPaymentMethod::label() const {
    // Kept in a local because each brand() call looks the key up again.
    const QString brand = this->brand();
    const QString dots = QStringLiteral("·· ") + last4();
    return brand.isEmpty() ? dots : brand.toUpper() + u' ' + dots;
}
