#pragma once

#include "util/cancellation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The one failure of a service call: the service's error answer, or one of the few
// failures the client detects itself. Callers test it through the predicates, never by
// comparing codes. what() gives the message.
class ApiException : public CancellableFailure {
public:
    ApiException(QString code, QString message, bool retryable, int status,
                 std::optional<QJsonObject> details = std::nullopt);

    // From an answer outside 200-299: `body` is the decoded answer map, if any. A wrongly
    // typed "code", "message" or "retryable" throws DecodingFault.
    static ApiException fromBody(int status, const std::optional<QJsonObject>& body);

    static ApiException network();          // nothing reached the service, or the answer was unreadable
    static ApiException cancelled();        // its owner cancelled the call or transfer
    static ApiException sessionChanged();   // the session ended while its token was being refreshed
    static ApiException borrowedSessionEnded();   // a phone window's borrowed session is gone

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    bool retryable() const { return retryable_; }
    int status() const { return status_; }   // 0 when no answer was received
    const std::optional<QJsonObject>& details() const { return details_; }

    const char* what() const noexcept override { return what_.constData(); }
    QString toString() const;   // "ApiException(404 not_found: …)"

    bool isUnauthorized() const { return is("unauthorized") || status_ == 401; }
    bool isRateLimited() const { return is("rate_limited") || status_ == 429; }
    bool isUpdateRequired() const {
        return is("app_too_old") || is("app_update_required") || is("upgrade_required") || status_ == 426;
    }
    bool isRouteMissing() const { return status_ == 404 && is("unknown"); }   // the service lacks the route
    bool isUnsupported() const { return isRouteMissing() || status_ == 405; }   // nor takes that method there
    // The route exists but the thing it names does not (a saved proxy deleted meanwhile).
    bool isTargetMissing() const { return status_ == 404 && !isRouteMissing(); }
    // The service refuses the change to what the user may only look at (a shared phone's settings).
    bool isForbidden() const { return status_ == 403; }
    bool isMissing() const { return status_ == 404; }   // the route or the thing it names
    // The service turned the request itself down: resending it unchanged cannot succeed.
    bool isClientError() const { return status_ >= 400 && status_ <= 499; }
    bool isServerError() const { return status_ >= 500; }
    bool isUnanswered() const { return status_ == 0; }   // no answer came back at all
    bool isNotImplemented() const { return is("not_implemented") || status_ == 501; }
    bool isRequestExpired() const { return is("request_expired") || status_ == 410; }
    bool isFileOpUnavailable() const { return isUnsupported() || isNotImplemented(); }
    bool isRegionUnavailable() const { return is("region_unavailable") || is("capacity_unavailable"); }
    bool isShareExpired() const { return is("share_expired") || is("invite_expired"); }
    bool isFolderTooLarge() const { return is("directory_too_large") || is("listing_too_large"); }
    bool isInvalidPath() const { return is("invalid_path") || is("bad_path") || is("invalid_name"); }
    bool isWeakPassword() const { return is("weak_password") || is("password_too_long"); }
    bool isDuplicateAction() const { return is("operation_in_progress"); }
    bool isExpiredDevice() const { return is("device_expired"); }
    bool attachmentTooManyBytes() const { return is("attachment_too_large") && status_ == 413; }

    bool isEmailNotVerified() const { return is("email_not_verified"); }
    bool isInvalidRefresh() const { return is("invalid_refresh"); }
    // Only the client's own cancel: a service answer coded "cancelled" is a failure like any other.
    bool isCancelled() const override { return cancelledHere_; }
    bool isNotFound() const { return is("not_found"); }
    bool isNetwork() const { return is("network"); }
    bool isDeviceInUse() const { return is("device_in_use"); }
    bool isDeviceNotReady() const { return is("device_not_ready"); }
    bool isDeviceNotRunning() const { return is("device_not_running"); }
    bool isDeviceBusy() const { return is("device_busy"); }
    bool isDeviceNotFound() const { return is("device_not_found"); }
    bool isDeviceLimitReached() const { return is("device_limit_reached"); }
    bool isProvisioningInProgress() const { return is("provisioning_in_progress"); }
    bool isRootNotAvailable() const { return is("root_not_available"); }
    bool isShareNotPending() const { return is("share_not_pending"); }
    bool isAlreadyShared() const { return is("already_shared"); }
    bool isCannotShareWithSelf() const { return is("cannot_share_with_self"); }
    bool isShareLimitReached() const { return is("share_limit_reached"); }
    bool isRecipientNotFound() const { return is("recipient_not_found"); }
    bool isInviteEmailMismatch() const { return is("invite_email_mismatch"); }
    bool isTransferInProgress() const { return is("transfer_in_progress"); }
    bool isAlreadyVerified() const { return is("already_verified"); }
    bool isAlreadyAnswered() const { return is("already_answered"); }
    bool isInvalidUserCode() const { return is("invalid_user_code"); }
    bool isSlowDown() const { return is("slow_down"); }
    bool isPaymentActionRequired() const { return is("payment_action_required"); }
    bool isInsufficientBalance() const { return is("insufficient_balance"); }
    bool isPlayPaymentsDisabled() const { return is("play_payments_disabled"); }
    bool isCardPaymentsDisabled() const { return is("card_payments_disabled"); }
    bool isIdempotencyConflict() const { return is("idempotency_conflict"); }
    bool isIdempotencyInFlight() const { return is("idempotency_in_flight"); }
    bool isSubscriptionEnded() const { return is("subscription_ended"); }
    bool isRefundInProgress() const { return is("refund_in_progress"); }
    bool isNothingToRefund() const { return is("nothing_to_refund"); }
    bool isInvoiceNotFound() const { return is("invoice_not_found"); }
    bool isUpgradeConflict() const { return is("upgrade_conflict"); }
    bool isUnusedTimeFirst() const { return is("unused_time_first"); }
    bool isNotAnUpgrade() const { return is("not_an_upgrade"); }
    bool isCodeRecentlySent() const { return is("code_recently_sent"); }
    bool isReauthRequired() const { return is("reauth_required"); }
    bool isPasskeyNotPermitted() const { return is("passkey_not_permitted"); }
    bool isTwofactorRequired() const { return is("twofactor_required"); }
    bool isCodeExpired() const { return is("code_expired"); }
    bool isInvalidCode() const { return is("invalid_code"); }
    bool isInvalidCredentials() const { return is("invalid_credentials"); }
    bool isAccountLocked() const { return is("account_locked"); }
    bool isTooManyAttempts() const { return is("too_many_attempts"); }
    bool isInvalidChallenge() const { return is("invalid_challenge"); }
    bool isAgreementRequired() const { return is("agreement_required"); }
    bool isGoogleNotConfigured() const { return is("google_not_configured"); }
    bool isCurrentEmailCodeRequired() const { return is("current_email_code_required"); }
    bool isFileNotFound() const { return is("file_not_found"); }
    bool isProxyInUse() const { return is("proxy_in_use"); }
    bool isAttachmentTooLarge() const { return is("attachment_too_large"); }
    bool isUnsupportedAttachment() const { return is("unsupported_attachment"); }
    bool isTicketClosed() const { return is("ticket_closed"); }
    bool isTicketSolved() const { return is("ticket_solved"); }
    bool isReopenWindow() const { return is("reopen_window"); }
    bool isAlreadyRated() const { return is("already_rated"); }
    bool isUnsupportedField() const { return is("unsupported_field"); }
    bool isInvalidModel() const { return is("invalid_model"); }
    bool isProfileIncomplete() const { return is("profile_incomplete"); }
    bool isInvalidModelProfile() const { return is("invalid_model_profile"); }
    bool isInvalidName() const { return is("invalid_name"); }
    bool isUnsupportedImage() const { return is("unsupported_image"); }
    bool isImageTooLarge() const { return is("image_too_large"); }
    bool isEmailTaken() const { return is("email_taken"); }
    bool isInvalidEmail() const { return is("invalid_email"); }
    bool isPasswordTooLong() const { return is("password_too_long"); }
    bool isTooYoung() const { return is("too_young"); }
    bool isInvalidDateOfBirth() const { return is("invalid_date_of_birth"); }
    bool isDateOfBirthLocked() const { return is("date_of_birth_locked"); }
    bool isInvalidCategory() const { return is("invalid_category"); }
    bool isInvalidAccountNumber() const { return is("invalid_account_number"); }
    bool isCouponInvalid() const { return is("coupon_invalid"); }
    bool isCouponExpired() const { return is("coupon_expired"); }
    bool isCouponUsed() const { return is("coupon_used"); }
    bool isCouponNotApplicable() const { return is("coupon_not_applicable"); }
    bool isSameEmail() const { return is("same_email"); }
    bool isNoPendingChange() const { return is("no_pending_change"); }

    // Extras of some codes, read from `details`; all read nothing without details. The
    // single values throw DecodingFault when of the wrong kind; the lists never fail.
    std::optional<qint64> shortCents() const;          // cents the wallet lacks
    std::optional<QString> providerRef() const;       // payment awaiting the user's action
    QString updateLatest() const;
    QString updateMinimum() const;
    QString updateUrl() const;
    QStringList missingAgreements() const;
    QStringList supportedFields() const;
    QStringList unsupportedFields() const;

private:
    bool is(const char* code) const { return code_ == QLatin1String(code); }
    std::optional<QString> detailText(const char* key) const;
    QStringList strings(const char* key) const;

    QString code_;
    QString message_;
    bool retryable_ = false;
    int status_ = 0;
    std::optional<QJsonObject> details_;
    QByteArray what_;
    bool cancelledHere_ = false;
};

// Whether `failure` is the service's answer that it could not be reached.
bool isNetworkFailure(std::exception_ptr failure);

// The service's refusal in `failure`, or none for anything else (an answer we cannot read,
// abandoned work): screens show the one and log the other.
std::optional<ApiException> serviceRefusal(std::exception_ptr failure);

// What the user is told when nothing better is known.
const QString& plainFailureText();

// The words a screen shows for `failure`: the service's message for a refusal, and `fallback` for
// anything else or for a refusal that came without a message.
QString userMessage(std::exception_ptr failure, const QString& fallback = plainFailureText());
