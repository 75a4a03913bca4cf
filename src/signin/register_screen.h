#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// Account creation. Until the form itself is built this page only names itself and keeps the
// arguments it was opened with, so the screens that open it can be built and tested.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    // `fromWelcome`: opened by the welcome slides (its way to sign-in replaces it with the
    // sign-in form) rather than pushed by that form. `webToken`: a Google sign-in that still
    // needs the agreements.
    explicit RegisterScreen(bool fromWelcome, std::optional<QString> webToken = std::nullopt, QWidget* parent = nullptr);

    bool fromWelcome() const { return fromWelcome_; }
    const std::optional<QString>& webToken() const { return webToken_; }

private:
    bool fromWelcome_;
    std::optional<QString> webToken_;
};
