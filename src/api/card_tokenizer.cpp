/*
 * Exchanges card details for a payment provider's token, using a transport made for that one call.
 * tokenize() first checks the key, the expiry date and the endpoint, and sends nothing if one of
 * them fails. It then posts a form, reads the answer up to a limit and turns it into a CardToken
 * or a CardDeclined. The publishable key is shared by the whole process and must be set through
 * setPublishableKey() before a call can succeed.
 */
#include "api/card_tokenizer.h"

#include "api/api_transport.h"
#include "models/card_details.h"
#include "site.h"

#include <QByteArrayList>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// Handed out by reference so that setPublishableKey() can assign to it; none until then.
std::optional<QString>& key() {
    static std::optional<QString> value;
    return value;
}

// These texts reach the user through CardDeclined::message(), so they carry no technical detail.
const QString unreachable = QStringLiteral("Could not reach the payment provider. Check your connection.");
const QString unclear = QStringLiteral("The payment provider gave an unclear answer.");
const QString notAccepted = QStringLiteral("That card was not accepted.");

// A provider's answer is a few hundred bytes; anything this large is not one.
constexpr qsizetype answerLimit = 1024 * 1024;

// Names the setting, never its value: a base may carry credentials.
void warnRefusedEndpoint() {
    qWarning().noquote() << QStringLiteral("cards: the payment provider base setting is not https; card entry is off");
}

// Card details never travel in the clear to anything but this machine.
bool safeEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    if (url.scheme() != u"http") return false;
    if (url.host() == u"localhost") return true;
    // Parses an address literal and looks nothing up, so a host name other than localhost is
    // refused over http even if it resolves to this machine.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Names and values are both encoded, so card[cvc] goes out as card%5Bcvc%5D and an & inside a
// value cannot start a new field.
QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArrayList pairs;
    for (const auto& [name, value] : fields)
        pairs << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

// Closes the transport however the call ends, so no request outlives it.
struct ClosesTransport {
    std::unique_ptr<ApiTransport> transport;
    ~ClosesTransport() {
        if (transport) transport->close();
    }
};

}  // namespace

void CardTokenizer::setPublishableKey(std::optional<QString> value) {
    // An empty key counts as none; otherwise available() would be true with nothing to authorise a
    // request.
    if (value && value->isEmpty()) value.reset();
    key() = std::move(value);
}

std::optional<QString> CardTokenizer::publishableKey() { return key(); }

bool CardTokenizer::testMode() { return key() && key()->startsWith(QLatin1StringView(testKeyPrefix)); }

// The account's switch is checked before the key, so when both are missing the user reads about
// the account.
std::optional<QString> CardTokenizer::closedBecause(bool cardPaymentsEnabled) {
    if (!cardPaymentsEnabled) return QStringLiteral("Card payments are not switched on for this account yet.");
    if (!available()) return QStringLiteral("Card payments are not configured on the server yet.");
    return std::nullopt;
}

// Trailing slashes are dropped so that the path does not begin with two. The result is not checked
// here; tokenize() does that before sending.
QUrl CardTokenizer::endpoint() {
    QString base = Site::paymentProviderBase();
    while (base.endsWith(u'/')) base.chop(1);
    return QUrl(base + QStringLiteral("/v1/payment_methods"));
}

QCoro::Task<CardToken> CardTokenizer::tokenize(CardDetails details) {
    // A copy, so a key set while this call is suspended does not change the request under way.
    const std::optional<QString> bearer = key();
    if (!bearer) throw CardEntryUnavailable();
    const std::optional<CardDetails::Expiry> expiry = details.expiryParts();
    if (!expiry) throw CardDeclined(QStringLiteral("Check the expiry date."));
    const QUrl url = endpoint();
    if (!safeEndpoint(url)) {
        warnRefusedEndpoint();
        throw CardEntryUnavailable();
    }

    const QString digits = details.digits();
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("type"), QStringLiteral("card")},
        {QStringLiteral("card[number]"), digits},
        {QStringLiteral("card[exp_month]"), QString::number(expiry->month)},
        {QStringLiteral("card[exp_year]"), QString::number(expiry->year)},
        {QStringLiteral("card[cvc]"), details.cvc},
    };
    // A postal code left blank is omitted, not sent as an empty field.
    if (const QString postal = details.postalCode.trimmed(); !postal.isEmpty())
        fields.append({QStringLiteral("billing_details[address][postal_code]"), postal});

    // Declared outside the try block so that it outlives the request and the response, which are
    // destroyed first.
    ClosesTransport held{createTransport()};
    int status = 0;
    QByteArray body;
    try {
        std::unique_ptr<ApiRequest> request = co_await held.transport->open("POST", url);
        // A redirect would carry the card to wherever the answer points.
        request->followRedirects = false;
        request->header("authorization", "Bearer " + bearer->toUtf8());
        request->header("content-type", "application/x-www-form-urlencoded; charset=utf-8");
        request->add(formBody(fields));
        std::unique_ptr<ApiResponse> response = co_await request->close();
        status = response->statusCode();
        while (const std::optional<QByteArray> chunk = co_await response->nextChunk()) {
            body += *chunk;
            // Checked after each piece, so the body exceeds the limit by one piece at most.
            // CardDeclined is not a TransportError and passes the catch below unchanged.
            if (body.size() > answerLimit) throw CardDeclined(unclear);
        }
    } catch (const TransportError&) {
        throw CardDeclined(unreachable);
    }

    // Redirects are not followed, so a 3xx is no answer at all, whatever its body says.
    if (status >= 300 && status <= 399) throw CardDeclined(unclear);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Comes before the status check, so an error answer that is not JSON, such as an HTML page
    // with status 502, reads as unclear and not as a refused card.
    if (error.error != QJsonParseError::NoError) throw CardDeclined(unclear);
    const QJsonObject answer = document.object();
    if (status >= 400) {
        // Each missing or mistyped level reads as an empty object or an undefined value, so any
        // other shape ends in the general refusal text.
        const QJsonValue message = answer.value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
        throw CardDeclined(message.isString() && !message.toString().isEmpty() ? message.toString() : notAccepted);
    }
    const QJsonValue id = answer.value(QLatin1StringView("id"));
    // Without an id there is no token, so a successful status alone is not enough.
    if (status < 200 || !document.isObject() || !id.isString() || id.toString().isEmpty()) throw CardDeclined(unclear);
    // Brand and last digits are for display and may be missing; the details entered then fill in,
    // so a number ending in 1234 gives "1234".
    const QJsonObject card = answer.value(QLatin1StringView("card")).toObject();
    const QJsonValue brand = card.value(QLatin1StringView("brand"));
    const QJsonValue last4 = card.value(QLatin1StringView("last4"));
    co_return CardToken{id.toString(),
                        brand.isString() && !brand.toString().isEmpty() ? brand.toString() : details.brand().label(),
                        last4.isString() && !last4.toString().isEmpty() ? last4.toString() : digits.right(4)};
}
