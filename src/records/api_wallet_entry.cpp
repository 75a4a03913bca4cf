/*
 * Reads one line of wallet activity from its JSON, one key for each accessor. The descriptive
 * fields are plain texts rather than optionals, so callers test for an empty text to learn that
 * there is nothing to show.
 */
#include "records/api_wallet_entry.h"

using namespace Qt::Literals::StringLiterals;

QString ApiWalletEntry::id() const { return text("id"_L1); }
QString ApiWalletEntry::kind() const { return text("kind"_L1); }
QString ApiWalletEntry::title() const { return text("title"_L1); }
QString ApiWalletEntry::detail() const { return text("detail"_L1); }
QString ApiWalletEntry::deviceName() const { return text("device_name"_L1); }
QString ApiWalletEntry::plan() const { return text("plan"_L1); }
QString ApiWalletEntry::term() const { return text("term"_L1); }
QString ApiWalletEntry::provider() const { return text("provider"_L1); }
// Kept as text so that leading zeros survive: "0042" would be 42 as a number.
QString ApiWalletEntry::cardLast4() const { return text("card_last4"_L1); }
QString ApiWalletEntry::paymentMethodId() const { return text("payment_method_id"_L1); }
QString ApiWalletEntry::invoiceId() const { return text("invoice_id"_L1); }
// The sign is passed on as sent.
qint64 ApiWalletEntry::amountCents() const { return integer("amount_cents"_L1); }
std::optional<QDateTime> ApiWalletEntry::createdAt() const { return time("created_at"_L1); }
