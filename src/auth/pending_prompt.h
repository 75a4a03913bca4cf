#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// A code-entry prompt that is open (second sign-in factor, e-mail confirmation, authenticator
// setup), kept for a few minutes so a restart can offer it again.
struct PendingPrompt {
    QString kind;   // "login_2fa", "verify_email", "email_change", "email_2fa_on", "email_2fa_off", "totp_setup"
    QDateTime issuedAt;   // local time
    std::optional<QString> challenge{};
    QStringList methods{};
    std::optional<QString> email{};
    std::optional<QString> totpSecret{};
    std::optional<QString> totpUrl{};

    // None unless "kind" is a text and "issued_at" an ISO-8601 time. Throws DecodingFault when
    // a text field or "methods" is of another kind.
    static std::optional<PendingPrompt> fromJson(const QJsonObject& json);
    // Compact JSON text with the keys in their fixed order (a QJsonObject would sort them):
    // "kind", "issued_at", then those of the set fields.
    QString toJson() const;
    // Opened less than 5 minutes ago by the clock.
    bool fresh() const;
};

// The pending prompt behind the "rozorodive/secure_store" channel; at most one. Nothing it
// does ever fails, and each channel call gives up after 800 ms: where nothing answers the
// channel (the desktop) reads give none and writes vanish.
class PendingPromptStore {
public:
    static inline const QString key = QStringLiteral("pending_prompt");

    static PendingPromptStore& instance();

    // A fresh prompt; a stale or unreadable one is cleared first.
    QCoro::Task<std::optional<PendingPrompt>> read();
    QCoro::Task<> write(PendingPrompt prompt);
    QCoro::Task<> clear();
};
