#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

struct CardDetails;
class QUrl;

// What the payment provider gave for a card: its payment-method id, the brand as it names it
// ("visa") and the last four digits. The only part of a card the service ever sees.
struct CardToken {
    QString id;
    QString brand;
    QString last4;
};

// The provider refused the card or could not be used; message() is worded for the user.
class CardDeclined : public std::runtime_error {
public:
    explicit CardDeclined(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// No publishable key is known, so no card can be sent anywhere.
class CardEntryUnavailable : public std::runtime_error {
public:
    CardEntryUnavailable() : std::runtime_error("No payment provider is configured") {}
};

// Turns card details into a provider token with one form POST straight to the provider, never
// through the service client: the full number and CVC reach the provider only. Process-wide,
// no instances.
class CardTokenizer {
public:
    CardTokenizer() = delete;

    static constexpr char testKeyPrefix[] = "pk_test_";

    // Set from the payment options after each load: the key when non-empty, else none. Never
    // stored.
    static void setPublishableKey(std::optional<QString> key);
    static std::optional<QString> publishableKey();
    static bool available() { return publishableKey().has_value(); }
    static bool testMode();
    // Why no card can be added now, or none when one can.
    static std::optional<QString> closedBecause(bool cardPaymentsEnabled);
    // The provider's payment-methods address: "/v1/payment_methods" on the provider's base.
    static QUrl endpoint();

    // Raises CardEntryUnavailable (nothing sent) or CardDeclined.
    static QCoro::Task<CardToken> tokenize(CardDetails details);
};
