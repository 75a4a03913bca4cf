/*
 * Turns the ways a service call can fail into one exception type, and lets callers read it back
 * out of a std::exception_ptr. An answer goes through fromBody, which prefers the error object in
 * the body and falls back to the bare status; the named factories build the failures the client
 * finds itself. Code, status and details are then what the header's predicates and the detail
 * readers work from. The free functions at the end rethrow a stored failure to learn its type, and
 * userMessage builds on serviceRefusal to choose the words to show.
 */
#include "api/api_exception.h"

#include "records/wire_rules.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// A text member of the error object: absent or null gives the fallback, another kind is a fault.
QString textOr(const QJsonObject& object, const char* key, const QString& fallback) {
    // An empty text is returned as it is, not replaced by the fallback, so a message of ""
    // survives until userMessage deals with it.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return fallback;
    if (!value.isString()) throw DecodingFault(QStringLiteral("error.%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

}  // namespace

// what_ is built from the member message_, as the parameter has already been moved from. This
// relies on message_ being declared before what_ in the class.
ApiException::ApiException(QString code, QString message, bool retryable, int status, std::optional<QJsonObject> details)
    : code_(std::move(code)),
      message_(std::move(message)),
      retryable_(retryable),
      status_(status),
      details_(std::move(details)),
      what_(message_.toUtf8()) {}

ApiException ApiException::fromBody(int status, const std::optional<QJsonObject>& body) {
    // Without a body this is a null value, so it takes the same path as an "error" that is not an
    // object: the switch on the status below.
    const QJsonValue error = body ? body->value(QLatin1String("error")) : QJsonValue();
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        // The kind is checked here because toBool(false) would quietly read a text "true" as
        // false.
        const QJsonValue retryable = object.value(QLatin1String("retryable"));
        if (!retryable.isUndefined() && !retryable.isNull() && !retryable.isBool()) {
            throw DecodingFault(QStringLiteral("error.retryable is not a boolean"));
        }
        // Details that are not an object are dropped without a fault, and the readers then find
        // nothing.
        const QJsonValue details = object.value(QLatin1String("details"));
        // The status plays no further part: an object without "retryable" is final even for a 5xx.
        return {textOr(object, "code", QStringLiteral("unknown")), textOr(object, "message", plainFailureText()),
                retryable.toBool(false), status,
                details.isObject() ? std::optional<QJsonObject>(details.toObject()) : std::nullopt};
    }
    switch (status) {
    case 429:
        return {QStringLiteral("rate_limited"), QStringLiteral("Too many requests. Wait a moment and try again."), true,
                status};
    case 413:
        return {QStringLiteral("body_too_large"), QStringLiteral("That is too large to send."), false, status};
    default:
        // A bare 503 becomes a retryable "unknown". A bare 404 becomes a final one, which is the
        // pair isRouteMissing looks for.
        return {QStringLiteral("unknown"), plainFailureText(), status >= 500, status};
    }
}

ApiException ApiException::network() {
    return {QStringLiteral("network"), QStringLiteral("Could not reach Orvane Cloud. Check your connection."), true, 0};
}

ApiException ApiException::cancelled() {
    ApiException error(QStringLiteral("cancelled"), QStringLiteral("Cancelled."), false, 0);
    // The constructor leaves this flag false, so a code of "cancelled" alone does not make
    // isCancelled true.
    error.cancelledHere_ = true;
    return error;
}

ApiException ApiException::sessionChanged() {
    return {QStringLiteral("unauthorized"), QStringLiteral("The session changed before this was sent."), false, 401};
}

ApiException ApiException::borrowedSessionEnded() {
    // With status 401 this satisfies isUnauthorized as well as isInvalidRefresh.
    return {QStringLiteral("invalid_refresh"), QStringLiteral("the session ended in the window that owns it"), false,
            401};
}

QString ApiException::toString() const {
    // Code and message go in with one call, so a "%3" inside the code is not taken for a
    // placeholder.
    return QStringLiteral("ApiException(%1 %2: %3)").arg(status_).arg(code_, message_);
}

std::optional<qint64> ApiException::shortCents() const {
    if (!details_) return std::nullopt;
    const QJsonValue value = details_->value(QLatin1String("short_cents"));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble()) throw DecodingFault(QStringLiteral("details.short_cents is not a number"));
    // Clamped before converting: a double beyond the range of qint64 has no defined conversion.
    constexpr double limit = 9.0e18;
    // Fractions are cut toward zero: 149.9 gives 149 and -149.9 gives -149, while 1e300 gives
    // 9.0e18.
    return static_cast<qint64>(std::trunc(std::clamp(value.toDouble(), -limit, limit)));
}

std::optional<QString> ApiException::providerRef() const { return detailText("provider_ref"); }
// For these three, an absent value and an empty text look the same to the caller; providerRef
// keeps them apart.
QString ApiException::updateLatest() const { return detailText("latest_version").value_or(QString()); }
QString ApiException::updateMinimum() const { return detailText("min_version").value_or(QString()); }
QString ApiException::updateUrl() const { return detailText("url").value_or(QString()); }
QStringList ApiException::missingAgreements() const { return strings("missing"); }
QStringList ApiException::supportedFields() const { return strings("supported"); }
QStringList ApiException::unsupportedFields() const { return strings("fields"); }

std::optional<QString> ApiException::detailText(const char* key) const {
    if (!details_) return std::nullopt;
    const QJsonValue value = details_->value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) throw DecodingFault(QStringLiteral("details.%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

QStringList ApiException::strings(const char* key) const {
    QStringList out;
    if (!details_) return out;
    // A missing or non-array value reads as an empty array, and items that are not texts are
    // skipped: ["a", 3, "b"] gives "a" and "b".
    for (const QJsonValue item : details_->value(QLatin1String(key)).toArray()) {
        if (item.isString()) out.append(item.toString());
    }
    return out;
}

bool isNetworkFailure(std::exception_ptr failure) {
    try {
        // Rethrowing a null pointer is undefined, so null skips to the false below.
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return error.isNetwork();
    } catch (...) {
    }
    return false;
}

std::optional<ApiException> serviceRefusal(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException& refusal) {
        // Returned as a copy, so it outlives the stored exception. Client-made failures such as
        // network() match here too.
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}

const QString& plainFailureText() {
    static const QString text = QStringLiteral("Something went wrong.");
    return text;
}

QString userMessage(std::exception_ptr failure, const QString& fallback) {
    const std::optional<ApiException> refusal = serviceRefusal(failure);
    return refusal && !refusal->message().isEmpty() ? refusal->message() : fallback;
}
