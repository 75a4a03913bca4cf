#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A sign-in went through: the client has already adopted the tokens.
struct LoginSignedIn {};

// A sign-in needs a second factor before it opens a session.
class LoginRequiresTwoFactor {
public:
    // No methods means the authenticator alone.
    LoginRequiresTwoFactor(QString challenge, QStringList methods);

    // When "requires_2fa" is exactly true: "challenge" (a text, "" when absent) and "methods"
    // (a list of texts); none otherwise. Throws DecodingFault for either of another kind.
    static std::optional<LoginRequiresTwoFactor> fromAnswer(const QJsonObject& answer);

    const QString& challenge() const { return challenge_; }
    const QStringList& methods() const { return methods_; }
    bool hasTotp() const { return methods_.contains(QLatin1String("totp")); }
    bool hasEmail() const { return methods_.contains(QLatin1String("email")); }
    QString prompt() const;   // the line above the code field

private:
    QString challenge_;
    QStringList methods_;
};

using LoginResult = std::variant<LoginSignedIn, LoginRequiresTwoFactor>;
