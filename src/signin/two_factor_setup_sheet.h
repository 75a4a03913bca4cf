#pragma once

#include "records/two_factor_setup.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CodeEntry;
class CodeError;
class CodeInput;
class PressScale;
class PrimaryButton;

// Turns the authenticator on: shows a new key to add to an authenticator app (pressing it
// copies it) and asks for the first code that app shows.
class TwoFactorSetupSheet : public QWidget {
    Q_OBJECT
public:
    using Enable = std::function<QCoro::Task<>(QString code)>;

    TwoFactorSetupSheet(const TwoFactorSetup& setup, Enable enable, QWidget* parent = nullptr);

    PressScale* keyBox() const { return key_; }
    CodeInput* codeInput() const;
    CodeError* errorLine() const;
    PrimaryButton* enableButton() const;

    // The key in groups of four separated by one blank, the last group maybe shorter.
    static QString grouped(const QString& key);

private:
    void copyKey();

    QString secret_;
    Enable enableTwoFactor_;
    PressScale* key_;
    CodeEntry* entry_;
};

// Starts an authenticator set-up (or shows `resume` again) over the window of `context` and
// waits until its sheet closes. While the sheet is open the set-up is kept as the pending
// prompt "totp_setup". A refused start is shown as an error toast and opens nothing.
QCoro::Task<> showTwoFactorSetupSheet(QWidget* context, std::optional<TwoFactorSetup> resume = std::nullopt);
