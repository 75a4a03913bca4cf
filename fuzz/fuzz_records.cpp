// Arbitrary bytes, read as the service's JSON by every wire record and every model that
// reads JSON, as version texts, and as a picture whose header gives its aspect. A DecodingFault is an accepted answer to bad input; any
// other exception, a crash, undefined behaviour or a broken invariant is a finding.

#include "fuzz_support.h"

#include "auth/login_result.h"
#include "models/app_release.h"
#include "models/app_version.h"
#include "models/device_group.h"
#include "models/device_share.h"
#include "models/file_kind.h"
#include "models/kb_category.h"
#include "models/news_post.h"
#include "models/notification_settings.h"
#include "models/ownership_transfer.h"
#include "models/preferences.h"
#include "models/restart_schedule.h"
#include "models/shared_from.h"
#include "models/support_attachment.h"
#include "models/support_ticket.h"
#include "models/transfer_carry.h"
#include "records/api_account.h"
#include "records/api_account_deletion.h"
#include "records/api_account_session.h"
#include "records/api_app_release.h"
#include "records/api_coupon_preview.h"
#include "records/api_device_detail.h"
#include "records/api_device_login_poll.h"
#include "records/api_device_login_request.h"
#include "records/api_device_login_start.h"
#include "records/api_device_profile.h"
#include "records/api_file_entry.h"
#include "records/api_file_op_result.h"
#include "records/api_invoice.h"
#include "records/api_legal_document.h"
#include "records/api_news_item.h"
#include "records/api_passkey.h"
#include "records/api_payment_method.h"
#include "records/api_payment_options.h"
#include "records/api_profile_apply.h"
#include "records/api_proxy_device_apply.h"
#include "records/api_proxy_import.h"
#include "records/api_proxy_result.h"
#include "records/api_refund_quote.h"
#include "records/api_refund_result.h"
#include "records/api_region.h"
#include "records/api_screenshot.h"
#include "records/api_share.h"
#include "records/api_share_invite.h"
#include "records/api_stream_session.h"
#include "records/api_ticket_thread.h"
#include "records/api_upgrade_quote.h"
#include "records/api_wallet.h"
#include "records/api_wallet_entry.h"
#include "records/auth_session.h"
#include "records/notification_page.h"
#include "records/two_factor_setup.h"
#include "stream/image_aspect.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdint>

using fuzz::require;
using fuzz::survive;

namespace {

// Every listed accessor of one record over the object, each on its own: a fault in one
// must not hide the others.
template <class R, class... Accessors>
void readAll(const QJsonObject& o, Accessors... accessors) {
    // The record is built once, outside survive, so a constructor that throws is not forgiven as
    // an accessor's fault is. The fold over the comma operator calls the accessors strictly left
    // to right, one survive each. An accessor listed here must be callable on a const record
    // without arguments; anything that takes a parameter, is a static factory or needs its result
    // checked gets its own call in the functions below.
    const R record(o);
    (survive([&] { return (record.*accessors)(); }), ...);
}

// The same object is given to each record type whatever it really describes, so most accessors
// meet missing fields or values of the wrong type, and now and then a well-formed one. A new
// accessor has to be added to its record's list by hand; nothing here finds it otherwise.
void readPhonesAndStreams(const QJsonObject& o) {
    readAll<ApiDevice>(o, &ApiDevice::id, &ApiDevice::name, &ApiDevice::model, &ApiDevice::carriesModel,
                       &ApiDevice::modelProfile, &ApiDevice::modelOnDevice, &ApiDevice::androidVersion,
                       &ApiDevice::deviceCode, &ApiDevice::region, &ApiDevice::planId, &ApiDevice::state,
                       &ApiDevice::stateProgress, &ApiDevice::suspensionReason, &ApiDevice::rootEnabled,
                       &ApiDevice::upgrading, &ApiDevice::deleting, &ApiDevice::purchasedDays, &ApiDevice::shareCount,
                       &ApiDevice::createdAt, &ApiDevice::lastUsedAt, &ApiDevice::sharedFrom, &ApiDevice::pendingTransfer,
                       &ApiDevice::thumbnail, &ApiDevice::restartSchedule, &ApiDevice::carriesRestartSchedule,
                       &ApiDevice::stream, &ApiDevice::carriesStream);
    // Here only taking out the two nested records is tried. Their own fields are read when visit
    // reaches the inner objects and hands each one to readEverything.
    readAll<ApiDeviceDetail>(o, &ApiDeviceDetail::device, &ApiDeviceDetail::subscription);
    readAll<ApiThumbnail>(o, &ApiThumbnail::etag, &ApiThumbnail::width, &ApiThumbnail::height, &ApiThumbnail::capturedAt);
    readAll<ApiSharedFrom>(o, &ApiSharedFrom::shareId, &ApiSharedFrom::ownerEmail, &ApiSharedFrom::expiresAt,
                           &ApiSharedFrom::fromTransfer);
    readAll<ApiScreenshot>(o, &ApiScreenshot::url, &ApiScreenshot::path, &ApiScreenshot::filename);
    readAll<ApiStreamSession>(o, &ApiStreamSession::sessionId, &ApiStreamSession::ticket,
                              &ApiStreamSession::advertisedGatewayUrl, &ApiStreamSession::iceServers);
    // gatewayUrl needs an address to work from, so it cannot join the list above and gets a
    // survive of its own with a fixed one.
    survive([&] { return ApiStreamSession(o).gatewayUrl(QStringLiteral("https://api.orvane.example")); });
    // The page comes from a static factory, which readAll cannot call because it constructs its
    // record directly. Returning one field is enough to run the whole factory.
    survive([&] { return NotificationPage::fromAnswer(o).unreadCount; });
    readAll<ApiNotification>(o, &ApiNotification::id, &ApiNotification::kind, &ApiNotification::payload,
                             &ApiNotification::createdAt, &ApiNotification::readAt, &ApiNotification::unread);
}

// Calls wrapped in survive may answer bad input with a fault. The bare ones (pollInterval, and the
// login poll's status and session) must give an answer for any object at all, and an exception
// from them ends the run as a finding.
void readAccount(const QJsonObject& o) {
    readAll<ApiAccount>(o, &ApiAccount::id, &ApiAccount::email, &ApiAccount::name, &ApiAccount::number,
                        &ApiAccount::hasPassword, &ApiAccount::emailVerified, &ApiAccount::twofactorEnabled,
                        &ApiAccount::twofactorEmailEnabled, &ApiAccount::passkeyCount, &ApiAccount::ageBand,
                        &ApiAccount::dateOfBirthRequired, &ApiAccount::avatarEtag);
    survive([&] { return AuthSession::fromJson(o).accessToken; });
    // Most objects yield no result here, which is a normal outcome: prompt() is called only on a
    // value, and otherwise an empty text is returned so that both branches have one type.
    survive([&] {
        const auto login = LoginRequiresTwoFactor::fromAnswer(o);
        return login ? login->prompt() : QString();
    });
    readAll<TwoFactorSetup>(o, &TwoFactorSetup::otpauthUrl, &TwoFactorSetup::secret);
    readAll<ApiPasskey>(o, &ApiPasskey::id, &ApiPasskey::label, &ApiPasskey::createdAt, &ApiPasskey::lastUsedAt);
    readAll<ApiAccountSession>(o, &ApiAccountSession::id, &ApiAccountSession::current, &ApiAccountSession::createdAt,
                               &ApiAccountSession::lastSeenAt, &ApiAccountSession::deviceLabel, &ApiAccountSession::client,
                               &ApiAccountSession::os, &ApiAccountSession::ip, &ApiAccountSession::signIns,
                               &ApiAccountSession::device, &ApiAccountSession::isRozorOdiveApp,
                               &ApiAccountSession::osVersion, &ApiAccountSession::model, &ApiAccountSession::title,
                               &ApiAccountSession::detail);
    readAll<ApiDeviceLoginStart>(o, &ApiDeviceLoginStart::requestId, &ApiDeviceLoginStart::deviceSecret,
                                 &ApiDeviceLoginStart::userCode, &ApiDeviceLoginStart::verificationUrl,
                                 &ApiDeviceLoginStart::expiresAt);
    // Checked outside survive, so this holds for every object: one whose interval is missing,
    // zero, negative or not a number must still come out as 1 s or more. Whatever waits between
    // polls relies on that lower limit to avoid a tight loop.
    require(ApiDeviceLoginStart(o).pollInterval() >= std::chrono::seconds(1), "a poll interval of at least 1 s");
    // Never fails, by contract.
    const ApiDeviceLoginPoll poll(o);
    (void)poll.status();
    (void)poll.session();
    readAll<ApiDeviceLoginRequest>(o, &ApiDeviceLoginRequest::userCode, &ApiDeviceLoginRequest::status,
                                   &ApiDeviceLoginRequest::isPending, &ApiDeviceLoginRequest::requestedAt,
                                   &ApiDeviceLoginRequest::ip, &ApiDeviceLoginRequest::location,
                                   &ApiDeviceLoginRequest::clientName, &ApiDeviceLoginRequest::clientVersion,
                                   &ApiDeviceLoginRequest::clientPlatform, &ApiDeviceLoginRequest::platformLabel);
    readAll<ApiAccountDeletion>(o, &ApiAccountDeletion::devicesDeleting);
    readAll<ApiAppRelease>(o, &ApiAppRelease::latest, &ApiAppRelease::minimum, &ApiAppRelease::url,
                           &ApiAppRelease::size, &ApiAppRelease::sha256, &ApiAppRelease::message);
    // The model is filled by position, minimum first and latest second, the reverse of the order
    // in which the list above names them. A fault from either accessor ends the lambda before the
    // model exists. isNewerThan() runs only when blocks() is false, because the operator stops at
    // the first true.
    survive([&] {
        const ApiAppRelease release(o);
        const AppRelease model{release.minimum(), release.latest()};
        return model.blocks() || model.isNewerThan();
    });
    readAll<ApiLegalDocument>(o, &ApiLegalDocument::key, &ApiLegalDocument::title, &ApiLegalDocument::url);
}

// Prices, plans and invoices are read field by field with no check on the amounts: only a fault
// other than the accepted one, or undefined behaviour in the arithmetic behind derived values, is
// looked for here.
void readBilling(const QJsonObject& o) {
    // plansSoldOut is kept out of this list on purpose. Inside readAll its fault would be
    // forgiven, while the bare call that follows lets it escape.
    readAll<ApiRegion>(o, &ApiRegion::code, &ApiRegion::name, &ApiRegion::zone, &ApiRegion::available,
                       &ApiRegion::soldOut, &ApiRegion::probeUrl, &ApiRegion::unavailableMessage,
                       &ApiRegion::soldOutMessage);
    (void)ApiRegion(o).plansSoldOut();   // never fails
    readAll<ApiPlan>(o, &ApiPlan::id, &ApiPlan::name, &ApiPlan::vcpu, &ApiPlan::ramGb, &ApiPlan::storageGb,
                     &ApiPlan::priceCents, &ApiPlan::popular, &ApiPlan::rootAvailable, &ApiPlan::streamFps,
                     &ApiPlan::androidVersions, &ApiPlan::terms);
    readAll<ApiTermPrice>(o, &ApiTermPrice::termId, &ApiTermPrice::days, &ApiTermPrice::priceCents,
                          &ApiTermPrice::listPriceCents, &ApiTermPrice::onSale, &ApiTermPrice::saleLabel,
                          &ApiTermPrice::display, &ApiTermPrice::savingsPct);
    readAll<ApiSubscription>(o, &ApiSubscription::term, &ApiSubscription::priceCents, &ApiSubscription::autoRenew,
                             &ApiSubscription::renewsOn, &ApiSubscription::retainedUntil,
                             &ApiSubscription::purchasedDays, &ApiSubscription::coupon, &ApiSubscription::couponCode);
    readAll<ApiWallet>(o, &ApiWallet::balanceCents, &ApiWallet::cardPaymentsEnabled, &ApiWallet::playEnabled);
    readAll<ApiWalletEntry>(o, &ApiWalletEntry::id, &ApiWalletEntry::kind, &ApiWalletEntry::title,
                            &ApiWalletEntry::detail, &ApiWalletEntry::deviceName, &ApiWalletEntry::plan,
                            &ApiWalletEntry::term, &ApiWalletEntry::provider, &ApiWalletEntry::cardLast4,
                            &ApiWalletEntry::paymentMethodId, &ApiWalletEntry::invoiceId, &ApiWalletEntry::amountCents,
                            &ApiWalletEntry::createdAt);
    readAll<ApiPaymentOptions>(o, &ApiPaymentOptions::card, &ApiPaymentOptions::play,
                               &ApiPaymentOptions::stripePublishableKey);
    readAll<ApiPaymentMethod>(o, &ApiPaymentMethod::id, &ApiPaymentMethod::brand, &ApiPaymentMethod::last4,
                              &ApiPaymentMethod::isDefault, &ApiPaymentMethod::label);
    readAll<ApiInvoice>(o, &ApiInvoice::id, &ApiInvoice::kind, &ApiInvoice::status, &ApiInvoice::provider,
                        &ApiInvoice::number, &ApiInvoice::at, &ApiInvoice::periodStart, &ApiInvoice::periodEnd,
                        &ApiInvoice::plan, &ApiInvoice::term, &ApiInvoice::deviceId, &ApiInvoice::deviceName,
                        &ApiInvoice::couponCode, &ApiInvoice::cardBrand, &ApiInvoice::cardLast4,
                        &ApiInvoice::amountCents, &ApiInvoice::discountCents, &ApiInvoice::amountRefundedCents,
                        &ApiInvoice::walletCentsUsed, &ApiInvoice::cardCents, &ApiInvoice::viaPlay,
                        &ApiInvoice::isRefundableTopUp);
    readAll<ApiCouponPreview>(o, &ApiCouponPreview::code, &ApiCouponPreview::description,
                              &ApiCouponPreview::totalCents, &ApiCouponPreview::discountCents,
                              &ApiCouponPreview::isLifetime);
    readAll<ApiRefundQuote>(o, &ApiRefundQuote::refundable, &ApiRefundQuote::reason, &ApiRefundQuote::current,
                            &ApiRefundQuote::unused, &ApiRefundQuote::unusedDaysNotRefundable,
                            &ApiRefundQuote::endAllowed, &ApiRefundQuote::endReason,
                            &ApiRefundQuote::retainedUntilIfEnded, &ApiRefundQuote::endsOnIfUnusedRefunded,
                            &ApiRefundQuote::autoRenewAfterRefund, &ApiRefundQuote::walletBalanceCents);
    readAll<ApiRefundItem>(o, &ApiRefundItem::invoiceId, &ApiRefundItem::term, &ApiRefundItem::startsOn,
                           &ApiRefundItem::paidCents, &ApiRefundItem::refundCents, &ApiRefundItem::purchasedDays,
                           &ApiRefundItem::remainingDays, &ApiRefundItem::legs);
    readAll<ApiRefundResult>(o, &ApiRefundResult::refundedCents);
    readAll<ApiUpgradeQuote>(o, &ApiUpgradeQuote::upgradable, &ApiUpgradeQuote::options, &ApiUpgradeQuote::term,
                             &ApiUpgradeQuote::renewsOn, &ApiUpgradeQuote::purchasedDays,
                             &ApiUpgradeQuote::remainingDays, &ApiUpgradeQuote::spentCents,
                             &ApiUpgradeQuote::creditCents, &ApiUpgradeQuote::walletBalanceCents);
    readAll<ApiUpgradeOption>(o, &ApiUpgradeOption::plan, &ApiUpgradeOption::creditCents,
                              &ApiUpgradeOption::remainingPriceCents, &ApiUpgradeOption::dueCents,
                              &ApiUpgradeOption::leftoverCents, &ApiUpgradeOption::nextPeriodPriceCents);
}

// Besides the raw fields, this function builds the models the screens use from the decoded values,
// so that their wording is tried on odd texts and dates as well. Each model is built inside the
// same survive as the accessors that feed it, as those may fault first.
void readSharingAndSupport(const QJsonObject& o) {
    readAll<ApiShare>(o, &ApiShare::id, &ApiShare::deviceId, &ApiShare::deviceName, &ApiShare::ownerEmail,
                      &ApiShare::email, &ApiShare::accountNumber, &ApiShare::status, &ApiShare::inviteUrl,
                      &ApiShare::createdAt, &ApiShare::acceptedAt, &ApiShare::expiresAt, &ApiShare::fromTransfer);
    // Only the account number is given and the other members keep their defaults, so who() has to
    // find words from that alone, even when the number is absent or odd.
    survive([&] { return DeviceShare{.accountNumber = ApiShare(o).accountNumber()}.who(); });
    readAll<ApiShareInvite>(o, &ApiShareInvite::status, &ApiShareInvite::email, &ApiShareInvite::deviceName,
                            &ApiShareInvite::ownerEmail, &ApiShareInvite::expiresAt);
    readAll<ApiTransfer>(o, &ApiTransfer::id, &ApiTransfer::deviceId, &ApiTransfer::deviceName,
                         &ApiTransfer::fromEmail, &ApiTransfer::toEmail, &ApiTransfer::toAccountNumber,
                         &ApiTransfer::status, &ApiTransfer::plan, &ApiTransfer::region, &ApiTransfer::androidVersion,
                         &ApiTransfer::message, &ApiTransfer::note, &ApiTransfer::carry, &ApiTransfer::createdAt,
                         &ApiTransfer::expiresAt);
    // Names the other side, the countdown and the owner from one decoded transfer. Designated
    // initializers must stand in the order the members are declared in, so a member added here has
    // to go in its declared place.
    survive([&] {
        const ApiTransfer transfer(o);
        const OwnershipTransfer model{.fromEmail = transfer.fromEmail(), .toAccountNumber = transfer.toAccountNumber(),
                                      .expiresAt = transfer.expiresAt()};
        // A transfer without a count of days is accepted, since value_or turns it into 0. One that
        // has already expired must therefore give 0 or nothing; a result of -1 fails.
        require(model.daysLeft().value_or(0) >= 0, "no negative days left");
        return model.countdown() + model.toWho() + shareOwnerName(model.fromEmail);
    });
    readAll<ApiTicket>(o, &ApiTicket::id, &ApiTicket::number, &ApiTicket::subject, &ApiTicket::status,
                       &ApiTicket::category, &ApiTicket::severity, &ApiTicket::deviceId, &ApiTicket::invoiceId,
                       &ApiTicket::unread, &ApiTicket::createdAt, &ApiTicket::updatedAt, &ApiTicket::csatScore);
    // The list above already calls number(), but there a fault would be forgiven. This bare call
    // holds it to never failing. An empty text is allowed for a ticket with no usable number;
    // anything else must look like #123.
    const QString number = ApiTicket(o).number();   // never fails
    require(number.isEmpty() || number.startsWith(u'#'), "a ticket number starts with #");
    // The status text goes through SupportStatus::parse, so an unknown status must still lead to a
    // line that can be shown, together with whatever dates the accessors could decode.
    survive([&] {
        const ApiTicket ticket(o);
        return SupportTicket{.status = SupportStatus::parse(ticket.status()), .createdAt = ticket.createdAt(),
                             .updatedAt = ticket.updatedAt()}
            .line();
    });
    readAll<ApiTicketMessage>(o, &ApiTicketMessage::id, &ApiTicketMessage::author, &ApiTicketMessage::body,
                              &ApiTicketMessage::createdAt);
    // The attachment is read through the message that carries it, from the object that json()
    // returns. This also reaches one that visit would not: for a message at depth 4 the attachment
    // lies at depth 5, past the limit.
    if (const auto attachment = ApiTicketMessage(o).attachment()) {   // never fails itself
        readAll<ApiTicketAttachment>(attachment->json(), &ApiTicketAttachment::id, &ApiTicketAttachment::url,
                                     &ApiTicketAttachment::filename, &ApiTicketAttachment::contentType,
                                     &ApiTicketAttachment::sizeBytes);
    }
    // The object may be an attachment itself rather than a message that holds one, so the same
    // accessors are run on it directly too.
    readAll<ApiTicketAttachment>(o, &ApiTicketAttachment::id, &ApiTicketAttachment::url, &ApiTicketAttachment::filename,
                                 &ApiTicketAttachment::contentType, &ApiTicketAttachment::sizeBytes);
    // The name to display is worked out from the content type and the file name together, either
    // of which may be empty or disagree with the other.
    survive([&] {
        const ApiTicketAttachment attachment(o);
        return SupportAttachment{.contentType = attachment.contentType(), .fileName = attachment.filename()}.displayName();
    });
    survive([&] { return ApiTicketThread::fromAnswer(o).messages.size(); });
    readAll<ApiNewsItem>(o, &ApiNewsItem::slug, &ApiNewsItem::kind, &ApiNewsItem::title, &ApiNewsItem::summary,
                         &ApiNewsItem::state, &ApiNewsItem::severity, &ApiNewsItem::publishedAt,
                         &ApiNewsItem::startedAt, &ApiNewsItem::thumbnailLight, &ApiNewsItem::thumbnailDark);
}

void readFilesAndProxies(const QJsonObject& o) {
    readAll<ApiFileEntry>(o, &ApiFileEntry::path, &ApiFileEntry::name, &ApiFileEntry::isDir, &ApiFileEntry::size,
                          &ApiFileEntry::modTime);
    // name() may fault, so the lookup of the kind shares its survive. When a name is decoded, it
    // may be any text: without a dot, ending in one, or empty.
    survive([&] { return fileKindFor(ApiFileEntry(o).name()); });
    readAll<ApiFileOpResult>(o, &ApiFileOpResult::failed);
    readAll<ApiProxy>(o, &ApiProxy::proxyId, &ApiProxy::name, &ApiProxy::scheme, &ApiProxy::host, &ApiProxy::port,
                      &ApiProxy::username, &ApiProxy::hasPassword, &ApiProxy::bypass, &ApiProxy::enabled,
                      &ApiProxy::reportsEnabled);
    readAll<ApiSavedProxy>(o, &ApiSavedProxy::id, &ApiSavedProxy::name, &ApiSavedProxy::scheme, &ApiSavedProxy::host,
                           &ApiSavedProxy::port, &ApiSavedProxy::username, &ApiSavedProxy::hasPassword,
                           &ApiSavedProxy::source, &ApiSavedProxy::deviceIds, &ApiSavedProxy::createdAt);
    readAll<ApiProxyResult>(o, &ApiProxyResult::proxy, &ApiProxyResult::applied, &ApiProxyResult::reportsApplied,
                            &ApiProxyResult::applyError);
    // listOf takes the whole answer and finds the entries in it, while the readAll that follows
    // treats the object as a single entry.
    survive([&] { return ApiProxyDeviceApply::listOf(o).size(); });
    readAll<ApiProxyDeviceApply>(o, &ApiProxyDeviceApply::deviceId, &ApiProxyDeviceApply::applied,
                                 &ApiProxyDeviceApply::applyError);
    readAll<ApiProxyImport>(o, &ApiProxyImport::created, &ApiProxyImport::failed);
    readAll<ApiDeviceProfile>(o, &ApiDeviceProfile::id, &ApiDeviceProfile::name);
    // Never fail, by contract.
    const ApiDeviceProfile profile(o);
    // Each version the profile itself lists is looked up again, which covers the keys that exist,
    // however odd their text. The fixed version after the loop adds a lookup that most profiles
    // cannot match.
    for (const QString& version : profile.complete().keys()) (void)profile.completeFor(version);
    (void)profile.completeFor(QStringLiteral("Android 14"));
    // The three answers are read bare, so an apply result with nothing usable in it must still
    // give a device, an outcome and a restart error without throwing.
    const ApiProfileApply apply(o);
    (void)apply.device();
    (void)apply.outcome();
    (void)apply.restartError();
}

// These types parse the whole object in a fromJson. Those called without survive (the notification
// settings, the device group, the transfer carry) must take any object without throwing; the
// others may fault.
void readModels(const QJsonObject& o) {
    survive([&] { return KbCategory::fromJson(o).has_value(); });
    (void)NotificationSettings::fromJson(o).toJson();
    // Writing the preferences back runs toJson on values that came from hostile input, not only on
    // ones the program made. The sizes are added just to give survive one result to return.
    survive([&] {
        const Preferences preferences = Preferences::fromJson(o);
        return preferences.toJson().size() + preferences.mutedDevices().size();
    });
    // The search starts from a fixed moment, so the starting point does not change from run to run
    // and a finding can be repeated. fromMSecsSinceEpoch gives local time, though, so the
    // machine's time zone still plays a part.
    survive([&] {
        const RestartSchedule schedule = RestartSchedule::fromJson(o);
        return schedule.daysLabel() + schedule.nextAfter(QDateTime::fromMSecsSinceEpoch(0)).toString();
    });
    (void)DeviceGroup::fromJson(QJsonValue(o));
    // An object that is no carry gives nothing and is skipped. For one that is read, the carry is
    // compared after a trip through toJson, with the expected copy first reduced to what toJson
    // keeps.
    if (const auto carry = TransferCarry::fromJson(o)) {
        // What is written reads back the same, less what toJson leaves out.
        TransferCarry expected = *carry;
        // An end date takes the place of a number of days. With shareBack set, 30 days and no
        // date, the 30 stays; with 30 days and a date, only the date is expected back; without
        // shareBack, the days go whatever the date says.
        if (!expected.shareBack || expected.shareBackUntil) expected.shareBackDays.reset();
        // Without shareBack the date is dropped as well, so such a carry is expected back with
        // neither. A field added to TransferCarry that toJson writes only under a condition needs
        // a matching line here, or the comparison fails on valid input.
        if (!expected.shareBack) expected.shareBackUntil.reset();
        require(TransferCarry::fromJson(carry->toJson()) == expected, "a carry reads back as written");
    }
    // A key that is missing or holds something other than a string becomes an empty text through
    // toString, so isSevere must cope with empty and unknown words, and it must do so without
    // throwing.
    const NewsPost post{.severity = o.value(QLatin1String("severity")).toString(),
                        .state = o.value(QLatin1String("state")).toString()};
    (void)post.isSevere();
}

// The groups share nothing but the const object, so their order does not matter. A new group has
// to be called from here to be run on nested objects too.
void readEverything(const QJsonObject& o) {
    readPhonesAndStreams(o);
    readAccount(o);
    readBilling(o);
    readSharingAndSupport(o);
    readFilesAndProxies(o);
    readModels(o);
}

// Nested objects are answers too (a ticket inside a thread, a plan inside an option), so
// every object in the document is read, down to a few levels.
void visit(const QJsonValue& value, int depth) {
    // The document's top value has depth 0, so five levels are read, 0 to 4. Arrays use up a level
    // as well: in an object holding a list of objects, the inner ones are at depth 2. The limit
    // matters for speed, because each object visited goes through every reader above.
    if (depth > 4) return;
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        readEverything(o);
        // Only the values are walked, not the keys, so an object is read under whatever name it
        // stands. Texts, numbers, booleans and nulls fall through both branches of visit and cost
        // nothing.
        for (const QJsonValue& inner : o) visit(inner, depth + 1);
    } else if (value.isArray()) {
        for (const QJsonValue& inner : value.toArray()) visit(inner, depth + 1);
    }
}

// Takes any two texts, not just well-formed versions, and checks the rules a strict order must
// keep; code that decides on updates would otherwise get contradictory answers.
void compareVersions(const QString& a, const QString& b) {
    (void)AppVersion::parts(a);
    const bool below = AppVersion::isBelow(a, b);
    // At most one direction may be true. For 1.2 and 1.10 either one may be below the other as far
    // as this check goes, but not both; both false is accepted, as for equal texts or ones that
    // cannot be read.
    require(!(below && AppVersion::isBelow(b, a)), "versions are not below each other");
    require(!AppVersion::isBelow(a, a), "a version is not below itself");
    (void)AppVersion::isBelow(a);
}

}  // namespace

// The same bytes are tried as a picture, as two texts and as JSON. JSON comes last because it
// returns early when the bytes do not parse, which is the usual case and would skip anything
// placed after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);

    // Over the fuzzer's own buffer, so a read past its end is caught.
    if (const auto aspect = imageAspect(QByteArrayView(bytes)); aspect && !(*aspect > 0 && std::isfinite(*aspect)))
        __builtin_trap();

    // Bytes that are not valid UTF-8 become replacement characters instead of an error, so this
    // step accepts every input.
    const QString text = QString::fromUtf8(bytes);
    // The first line is one text and all the rest is the other. For 1.2, a newline and 1.10, the
    // index is 3, so left(3) gives 1.2 and mid(4) gives 1.10. Without a newline the index is -1;
    // left(-1) returns the whole text, and the second text is passed as empty.
    const qsizetype newline = text.indexOf(u'\n');
    compareVersions(text.left(newline), newline < 0 ? QString() : text.mid(newline + 1));
    (void)ApiStreamSession::rewriteLoopback(text.left(newline), newline < 0 ? QString() : text.mid(newline + 1));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return 0;
    if (document.isObject()) visit(document.object(), 0);
    if (document.isArray()) {
        // The array's elements start at depth 1, one level deeper than a top-level object. The
        // calls to listFrom and TransferCarry::fromJson here and below hand over the shapes that
        // visit does not: an object where a list belongs, a list where an object belongs, and
        // null, which is what a default QJsonValue holds.
        visit(document.array(), 0);
        (void)ApiDeviceProfile::listFrom(document.array());
    }
    (void)ApiDeviceProfile::listFrom(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    (void)TransferCarry::fromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue());
    // libFuzzer expects 0 for an input that was run; a finding is reported by ending the process,
    // not by the return value.
    return 0;
}
