#pragma once

#include "models/legal_document.h"
#include "util/lifetime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class AppTextField;
class ConsentBoxes;
class DateOfBirthField;
class FieldError;
class PasswordStrengthMeter;
class PrimaryButton;

// Account creation: name, date of birth, e-mail and password with one consent box per legal
// document, or Google instead. It also finishes a Google sign-in that the service refused until
// the agreements are accepted (`webToken`). Once signed in it asks for the e-mail code of a new
// unconfirmed account and hands over to the shell.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    // `fromWelcome`: opened by the welcome slides or the wide entry (its way to sign-in
    // replaces it with the sign-in form) rather than pushed by that form.
    explicit RegisterScreen(bool fromWelcome, std::optional<QString> webToken = std::nullopt, QWidget* parent = nullptr);

    bool fromWelcome() const { return fromWelcome_; }
    const std::optional<QString>& webToken() const { return webToken_; }
    bool busy() const { return busy_; }
    std::optional<QDate> dateOfBirth() const { return dateOfBirth_; }
    void setDateOfBirth(const QDate& date);   // as if picked
    const QStringList& accepted() const { return accepted_; }
    const std::optional<QList<LegalDocument>>& documents() const { return documents_; }

    QCoro::Task<> create();
    // With `webToken` it signs up with that ID token instead of the carried one or the browser's.
    QCoro::Task<> googleSignUp(std::optional<QString> webToken = std::nullopt);

private:
    void loadDocuments();
    bool requireAgreements();
    bool allAgreed() const;
    bool checkDateOfBirth(bool required);
    void agreementsRefused(const QStringList& missing, const QString& message);
    bool dateOfBirthRefused(const class ApiException& error);
    void toSignIn();
    void failForm(const QString& message, std::exception_ptr cause, std::function<void()> retry);
    void setFormMessage(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void clearErrors();
    void setBusy(bool busy);
    void setConsentError(const QString& text);
    void refreshConsents();
    void consentChanged(const QString& key, bool ticked);
    void setDateError(std::optional<QString> text);
    void enter();
    QCoro::Task<> confirmEmail();

    bool fromWelcome_;
    std::optional<QString> webToken_;
    bool busy_ = false;
    std::optional<QDate> dateOfBirth_;
    std::optional<QList<LegalDocument>> documents_;
    QStringList accepted_;   // in the order they were ticked
    bool highlight_ = false;

    AppTextField* name_;
    DateOfBirthField* date_;
    AppTextField* email_;
    AppTextField* password_;
    PasswordStrengthMeter* strength_;
    ConsentBoxes* consents_;
    FieldError* consentError_;
    FieldError* formMessage_;
    PrimaryButton* createButton_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
