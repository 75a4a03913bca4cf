/*
 * Reads a sign-in answer that asks for a second factor and words the prompt for the code field
 * from the methods it lists.
 */
#include "auth/login_result.h"

#include "records/api_record.h"

using namespace Qt::Literals::StringLiterals;

LoginRequiresTwoFactor::LoginRequiresTwoFactor(QString challenge, QStringList methods)
    : challenge_(std::move(challenge)), methods_(std::move(methods)) {
    // An empty list becomes ["totp"], so hasTotp() holds for an answer that named no method.
    if (methods_.isEmpty()) methods_.append(QStringLiteral("totp"));
}

std::optional<LoginRequiresTwoFactor> LoginRequiresTwoFactor::fromAnswer(const QJsonObject& answer) {
    if (!wire::exactlyTrue(answer, "requires_2fa"_L1)) return std::nullopt;
    return LoginRequiresTwoFactor(wire::text(answer, "challenge"_L1), wire::texts(answer, "methods"_L1));
}

QString LoginRequiresTwoFactor::prompt() const {
    if (hasEmail() && hasTotp()) return QStringLiteral("Enter the code from your authenticator app, or the one we emailed you.");
    if (hasEmail()) return QStringLiteral("We emailed you a 6-digit code.");
    // A list with neither name lands here too: ["sms"] gets the authenticator text.
    return QStringLiteral("Enter the 6-digit code from your authenticator app.");
}
