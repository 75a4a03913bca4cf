// The operations on sharing a phone, transferring its ownership, its subscription, the
// wallet, saved cards, invoices and the catalogue.

#include "api/rozorodive_api.h"

#include "api/rest_shape.h"
#include "api/rest_types.h"
#include "records/api_coupon_preview.h"
#include "records/api_invoice.h"
#include "records/api_payment_method.h"
#include "records/api_payment_options.h"
#include "records/api_plan.h"
#include "records/api_refund_quote.h"
#include "records/api_refund_result.h"
#include "records/api_region.h"
#include "records/api_share.h"
#include "records/api_share_invite.h"
#include "records/api_subscription.h"
#include "records/api_transfer.h"
#include "records/api_upgrade_quote.h"
#include "records/api_upgrade_result.h"
#include "records/api_wallet.h"

#include <QJsonArray>

namespace {

using rest::get;
using rest::post;
using rest::patch;
using rest::del;


using rest::anonymous;

// The owner's address of a share, under the phone it belongs to. Calls made by the person
// receiving a share use /v1/shares instead, with no device id.
QString sharePath(const QString& id, const QString& shareId) {
    return rest::devicePath(id, "/shares/") + rest::part(shareId);
}

// Names the recipient by exactly one key. The account number wins when it is set, and the email is
// then ignored even if it is filled in; the email is sent unchecked otherwise, so one of the two
// must be given.
QJsonObject recipientBody(const Recipient& recipient) {
    if (recipient.accountNumber) return {{QStringLiteral("account_number"), *recipient.accountNumber}};
    return {{QStringLiteral("email"), recipient.email}};
}

// Writes exactly one of two keys. An end time becomes "expires_at" and takes precedence over days;
// otherwise "expires_in_days" is written, as a number such as 7 or as an explicit null when
// neither is set. The null keeps the key in the body, so a share with no end is stated rather than
// left out.
void addShareEnd(QJsonObject& body, const ShareEnd& end) {
    if (end.endTime) {
        // toUTC first: the text must name the instant, whatever zone the caller's time is in.
        body.insert(QStringLiteral("expires_at"), end.endTime->toUTC().toString(Qt::ISODateWithMs));
    } else {
        // Both branches are spelled as QJsonValue so that they share one type. A default
        // QJsonValue is null, which insert stores; an undefined value would remove the key
        // instead.
        body.insert(QStringLiteral("expires_in_days"), end.days ? QJsonValue(*end.days) : QJsonValue());
    }
}

}  // namespace

QCoro::Task<QList<ApiShare>> RozorOdiveApi::deviceShares(QString id) {
    co_return ApiRecord::listOf<ApiShare>(co_await request(get, rest::devicePath(id, "/shares")),
                                          QLatin1StringView("shares"));
}

// Recipient and end are merged into one flat body, which works because the two helpers write
// different keys.
QCoro::Task<ApiShare> RozorOdiveApi::createShare(QString id, Recipient recipient, ShareEnd end) {
    QJsonObject body = recipientBody(recipient);
    addShareEnd(body, end);
    const QJsonObject answer = co_await request(post, rest::devicePath(id, "/shares"), rest::keyed(std::move(body)));
    co_return rest::recordFrom<ApiShare>(answer, QLatin1StringView("share"));
}

// Replaces only the end of the share; the recipient is not part of the body. Passing an empty
// ShareEnd is not a no-op, since addShareEnd then sends a null "expires_in_days".
QCoro::Task<ApiShare> RozorOdiveApi::updateShare(QString id, QString shareId, ShareEnd end) {
    QJsonObject body;
    addShareEnd(body, end);
    const QJsonObject answer = co_await request(patch, sharePath(id, shareId), rest::with(std::move(body)));
    co_return rest::recordFrom<ApiShare>(answer, QLatin1StringView("share"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::revokeShare(QString id, QString shareId) {
    co_return co_await request(del, sharePath(id, shareId), rest::keyed());
}

QCoro::Task<QJsonObject> RozorOdiveApi::resendShareInvite(QString id, QString shareId) {
    co_return co_await request(post, sharePath(id, shareId) + QStringLiteral("/resend"), rest::with(QJsonObject()));
}

// Shares offered to the signed-in user, while deviceShares lists those given out for one phone.
// Both answers use the "shares" key and the same record type.
QCoro::Task<QList<ApiShare>> RozorOdiveApi::incomingShares() {
    co_return ApiRecord::listOf<ApiShare>(co_await request(get, QStringLiteral("/v1/shares")),
                                          QLatin1StringView("shares"));
}

QCoro::Task<ApiShare> RozorOdiveApi::acceptShare(QString shareId) {
    const QJsonObject answer = co_await request(post, QStringLiteral("/v1/shares/%1/accept").arg(rest::part(shareId)),
                                                rest::with(QJsonObject()));
    co_return rest::recordFrom<ApiShare>(answer, QLatin1StringView("share"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::declineShare(QString shareId) {
    co_return co_await request(post, QStringLiteral("/v1/shares/%1/decline").arg(rest::part(shareId)),
                               rest::with(QJsonObject()));
}

// The recipient's way out, by share id alone. The owner ends the same kind of share with
// revokeShare, which also needs the phone's id.
QCoro::Task<QJsonObject> RozorOdiveApi::leaveShare(QString shareId) {
    co_return co_await request(del, QStringLiteral("/v1/shares/") + rest::part(shareId));
}

// Reads an invite anonymously, so it can be shown before anyone has signed in. Accepting it
// through acceptShareInvite is not anonymous, because the share has to be attached to an account.
QCoro::Task<ApiShareInvite> RozorOdiveApi::shareInvite(QString inviteToken) {
    co_return ApiShareInvite(
        co_await request(get, QStringLiteral("/v1/shares/invites/") + rest::part(inviteToken), anonymous()));
}

QCoro::Task<ApiShare> RozorOdiveApi::acceptShareInvite(QString inviteToken) {
    const QJsonObject answer = co_await request(
        post, QStringLiteral("/v1/shares/invites/%1/accept").arg(rest::part(inviteToken)), rest::with(QJsonObject()));
    co_return rest::recordFrom<ApiShare>(answer, QLatin1StringView("share"));
}

// The carry object is sent even when it is empty, while an empty message is dropped. The recipient
// is chosen by the same rule as for createShare.
QCoro::Task<ApiTransfer> RozorOdiveApi::offerTransfer(QString id, Recipient recipient, QJsonObject carry,
                                                      QString message) {
    QJsonObject body = recipientBody(recipient);
    if (!message.isEmpty()) body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("carry"), std::move(carry));
    const QJsonObject answer = co_await request(post, rest::devicePath(id, "/transfer"), rest::keyed(std::move(body)));
    co_return rest::recordFrom<ApiTransfer>(answer, QLatin1StringView("transfer"));
}

// The offering side cancels by the phone's id, so no transfer id is needed. The receiving side
// works by transfer id, in acceptTransfer and declineTransfer.
QCoro::Task<QJsonObject> RozorOdiveApi::cancelTransfer(QString id) {
    co_return co_await request(del, rest::devicePath(id, "/transfer"));
}

QCoro::Task<QList<ApiTransfer>> RozorOdiveApi::incomingTransfers() {
    co_return ApiRecord::listOf<ApiTransfer>(co_await request(get, QStringLiteral("/v1/transfers")),
                                             QLatin1StringView("transfers"));
}

QCoro::Task<ApiTransfer> RozorOdiveApi::acceptTransfer(QString transferId) {
    const QJsonObject answer = co_await request(
        post, QStringLiteral("/v1/transfers/%1/accept").arg(rest::part(transferId)), rest::with(QJsonObject()));
    co_return rest::recordFrom<ApiTransfer>(answer, QLatin1StringView("transfer"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::declineTransfer(QString transferId) {
    co_return co_await request(post, QStringLiteral("/v1/transfers/%1/decline").arg(rest::part(transferId)),
                               rest::with(QJsonObject()));
}

// Shares its path with refundSubscription: GET asks for the quote and POST carries out the refund,
// so the method passed to request is all that separates looking from acting.
QCoro::Task<ApiRefundQuote> RozorOdiveApi::refundQuote(QString id) {
    co_return ApiRefundQuote(co_await request(get, rest::devicePath(id, "/subscription/refund")));
}

QCoro::Task<ApiRefundResult> RozorOdiveApi::refundSubscription(QString id, QString scope) {
    const QJsonObject body{{QStringLiteral("scope"), scope}};
    co_return ApiRefundResult(co_await request(post, rest::devicePath(id, "/subscription/refund"), rest::keyed(body)));
}

// Changes only the fields that are given, so a caller can switch renewal without touching the
// term. With neither given, the body is an empty object.
QCoro::Task<ApiSubscription> RozorOdiveApi::updateSubscription(QString id, std::optional<bool> autoRenew,
                                                               std::optional<QString> term) {
    QJsonObject body;
    // This tests whether a value is present, not whether it is true: std::optional<bool>(false)
    // enters the branch and sends false. Replacing it with a test of the value would make it
    // impossible to turn renewal off.
    if (autoRenew) body.insert(QStringLiteral("auto_renew"), *autoRenew);
    if (term) body.insert(QStringLiteral("term"), *term);
    const QJsonObject answer =
        co_await request(patch, rest::devicePath(id, "/subscription"), rest::keyed(std::move(body)));
    co_return rest::recordFrom<ApiSubscription>(answer, QLatin1StringView("subscription"));
}

QCoro::Task<ApiSubscription> RozorOdiveApi::extendSubscription(QString id, QString term) {
    const QJsonObject body{{QStringLiteral("term"), term}};
    const QJsonObject answer = co_await request(post, rest::devicePath(id, "/subscription/extend"), rest::keyed(body));
    co_return rest::recordFrom<ApiSubscription>(answer, QLatin1StringView("subscription"));
}

// Takes no term and sends no body of its own, unlike extendSubscription, where the caller names
// the term.
QCoro::Task<ApiSubscription> RozorOdiveApi::renewSubscription(QString id) {
    const QJsonObject answer = co_await request(post, rest::devicePath(id, "/subscription/renew"), rest::keyed());
    co_return rest::recordFrom<ApiSubscription>(answer, QLatin1StringView("subscription"));
}

QCoro::Task<ApiUpgradeQuote> RozorOdiveApi::upgradeQuote(QString id) {
    co_return ApiUpgradeQuote(co_await request(get, rest::devicePath(id, "/subscription/upgrade")));
}

QCoro::Task<ApiUpgradeResult> RozorOdiveApi::upgradeSubscription(QString id, QString planId) {
    const QJsonObject body{{QStringLiteral("plan_id"), planId}};
    co_await request(post, rest::devicePath(id, "/subscription/upgrade"), rest::keyed(body));
    co_return ApiUpgradeResult{};
}

QCoro::Task<ApiWallet> RozorOdiveApi::wallet() {
    co_return ApiWallet(co_await request(get, QStringLiteral("/v1/billing/wallet")));
}

// Fetches one page of at most 50 entries, starting without a cursor. The server's next_cursor is
// returned beside them and is empty when the answer has none.
QCoro::Task<WalletActivity> RozorOdiveApi::walletActivity() {
    RequestOptions options;
    options.query.append({QStringLiteral("limit"), QStringLiteral("50")});
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/billing/wallet/activity"), std::move(options));
    co_return WalletActivity{ApiRecord::listOf<ApiWalletEntry>(answer, QLatin1StringView("entries")),
                             wire::optionalText(answer, QLatin1StringView("next_cursor"))};
}

// The amount is in whole cents, so 1250 stands for 12.50; passing 12.5 as if it were the main unit
// would be cut to 12 cents. Without a payment method id the key is left out.
QCoro::Task<ApiWallet> RozorOdiveApi::topUpWallet(qint64 amountCents, QString idempotencyKey,
                                                  std::optional<QString> paymentMethodId) {
    QJsonObject body{{QStringLiteral("amount_cents"), amountCents}};
    if (paymentMethodId) body.insert(QStringLiteral("payment_method_id"), *paymentMethodId);
    // Built with rest::with rather than rest::keyed because the key must come from the caller. A
    // retry that passes the same key can be recognised as the same top-up, while a new key would
    // make it a separate charge.
    RequestOptions options = rest::with(std::move(body));
    options.idempotencyKey = idempotencyKey;   // the caller's, kept until the top-up succeeds
    co_return ApiWallet(co_await request(post, QStringLiteral("/v1/billing/wallet/topup"), std::move(options)));
}

QCoro::Task<QList<ApiPaymentMethod>> RozorOdiveApi::paymentMethods() {
    co_return ApiRecord::listOf<ApiPaymentMethod>(co_await request(get, QStringLiteral("/v1/billing/payment-methods")),
                                                  QLatin1StringView("payment_methods"));
}

// The last four digits travel as text, so a card ending in 0042 keeps its leading zeros.
QCoro::Task<ApiPaymentMethod> RozorOdiveApi::addPaymentMethod(QString brand, QString last4, QString pspMethodId) {
    const QJsonObject body{{QStringLiteral("psp_method_id"), pspMethodId},
                           {QStringLiteral("brand"), brand},
                           {QStringLiteral("last4"), last4}};
    const QJsonObject answer = co_await request(post, QStringLiteral("/v1/billing/payment-methods"), rest::keyed(body));
    co_return rest::recordFrom<ApiPaymentMethod>(answer, QLatin1StringView("payment_method"));
}

QCoro::Task<QJsonObject> RozorOdiveApi::deletePaymentMethod(QString paymentMethodId) {
    co_return co_await request(del, QStringLiteral("/v1/billing/payment-methods/") + rest::part(paymentMethodId));
}

// Without a kind no filter is added to the query. A kind that is present but empty is still sent
// as a parameter.
QCoro::Task<QList<ApiInvoice>> RozorOdiveApi::invoices(std::optional<QString> kind) {
    RequestOptions options;
    if (kind) options.query.append({QStringLiteral("kind"), *kind});
    co_return ApiRecord::listOf<ApiInvoice>(
        co_await request(get, QStringLiteral("/v1/billing/invoices"), std::move(options)),
        QLatin1StringView("invoices"));
}

// The plan id is sent under "plan" here, while upgradeSubscription sends it under "plan_id"; the
// two bodies cannot be swapped.
QCoro::Task<ApiCouponPreview> RozorOdiveApi::previewCoupon(QString code, QString planId, QString term) {
    const QJsonObject body{
        {QStringLiteral("code"), code}, {QStringLiteral("plan"), planId}, {QStringLiteral("term"), term}};
    co_return ApiCouponPreview(co_await request(post, QStringLiteral("/v1/billing/coupons/preview"), rest::with(body)));
}

QCoro::Task<QList<ApiPlan>> RozorOdiveApi::plans() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/plans"), anonymous());
    co_return ApiRecord::listOf<ApiPlan>(answer, QLatin1StringView("plans"));
}

// Besides returning the regions, this refreshes iceServers_ from the same answer. If the request
// itself throws, iceServers_ keeps its earlier value.
QCoro::Task<QList<ApiRegion>> RozorOdiveApi::regions() {
    const QJsonObject answer = co_await request(get, QStringLiteral("/v1/regions"), anonymous());
    // Kept before the regions are read, so a faulty region list still updates the servers.
    const QJsonValue servers = answer.value(QLatin1StringView("ice_servers"));
    // An array, even an empty one, replaces the stored list. A missing key or any other type
    // resets it, so "no servers" and "not told" stay distinct.
    if (servers.isArray()) {
        QList<QJsonObject> kept;
        for (const QJsonValue& server : servers.toArray()) {
            // Entries that are not objects are skipped instead of failing the call: an array of
            // one string and one object keeps just the object.
            if (server.isObject()) kept.append(server.toObject());
        }
        // Assigned only once the local list is complete, so iceServers_ is never left half filled.
        iceServers_ = std::move(kept);
    } else {
        iceServers_.reset();
    }
    co_return ApiRecord::listOf<ApiRegion>(answer, QLatin1StringView("regions"));
}

QCoro::Task<ApiPaymentOptions> RozorOdiveApi::paymentOptions() {
    co_return ApiPaymentOptions(co_await request(get, QStringLiteral("/v1/billing/payment-options"), anonymous()));
}
