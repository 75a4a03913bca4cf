#pragma once

#include "api/api_exception.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>

// Confirms the account's e-mail address over the window of `context`: mails a code (unless
// `resume`, when one went out before) and asks for it in the code sheet, kept meanwhile as the
// pending prompt "verify_email". `reason` (a short verb phrase: "buy a phone") ends the
// sheet's message. True when the address is confirmed at the end; a refused first mail is an
// error toast and false.
QCoro::Task<bool> showVerifyEmailSheet(QWidget* context, QString reason = {}, bool resume = false);

// What requireVerifiedEmail gives for an action of result T: the result, or none when the
// address stayed unconfirmed. An action without a result gives true when it ran to the end.
template <typename T>
using VerifiedResult = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;

// Runs `action`; when the service refuses it for an unconfirmed address ("email_not_verified"),
// confirms the address and runs it once more. Nothing when the address stays unconfirmed or
// `context` went meanwhile; every other failure, and any of the second run, reaches the caller.
template <typename T>
QCoro::Task<VerifiedResult<T>> requireVerifiedEmail(QWidget* context, std::function<QCoro::Task<T>()> action,
                                                    QString reason = {}) {
    // `action` stays this named std::function: a closure built inside a co_await expression
    // was destroyed twice by GCC 12.
    const QPointer<QWidget> shown(context);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            co_return true;
        } else {
            co_return co_await action();
        }
    } catch (const ApiException& error) {
        if (!error.isEmailNotVerified()) throw;
    }
    if (!shown) co_return std::nullopt;
    const bool confirmed = co_await showVerifyEmailSheet(shown, reason);
    if (!confirmed) co_return std::nullopt;
    if constexpr (std::is_void_v<T>) {
        co_await action();
        co_return true;
    } else {
        co_return co_await action();
    }
}
