/*
 * Keeps a list of invoices for each account and serves it as JSON or as a small generated PDF.
 * Load fills the lists from the seed, or gives the demo account a built-in set when the seed says
 * nothing about invoices. Dates are written as days before now and turned into timestamps once,
 * when a list is stored, so the lists must go through resolved() before clients read them. The
 * billing routes read only the list of the account on the request, while the control route
 * replaces a whole list.
 */
#include "invoices.h"

#include "accounts.h"
#include "demo_top_ups.h"
#include "request.h"
#include "router.h"
#include "seed.h"
#include "standin_clock.h"
#include "standin_settings.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 invoiceDayMs = 24 * 3600 * 1000;

// Gives the fields shared by the demo purchases; callers add wallet, coupon and period fields
// afterwards. Amounts are whole cents, so 999 is $9.99.
QJsonObject purchase(const char* id, const char* number, double daysAgo, const char* plan, const char* term,
                     const char* deviceId, const char* deviceName, qint64 cents) {
    return {{"id", id},           {"kind", "purchase"},         {"status", "paid"},       {"number", number},
            {"at_days_ago", daysAgo}, {"plan", plan},           {"term", term},           {"device_id", deviceId},
            {"device_name", deviceName}, {"amount_cents", cents}, {"provider", "stripe"},
            {"card_brand", "visa"},   {"card_last4", "4242"}};
}

// Parentheses delimit a string in PDF content and a backslash escapes, so all three get a
// backslash in front. Anything outside printable ASCII becomes "?", which leaves one byte per
// character for the stream.
QString pdfText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'(' || c == u')' || c == u'\\') out += u'\\';
        out += c.unicode() < 0x7f && c.unicode() >= 0x20 ? c : QChar(u'?');
    }
    return out;
}

}  // namespace

QJsonArray Invoices::demoInvoices() {
    QJsonArray list;
    // A renewal paid wholly from the wallet.
    QJsonObject renewal = purchase("inv_ren_205", "ORV-2026-0205", 2, "cloud", "month", "ph-1001", "Work phone", 999);
    renewal.insert("wallet_cents_used", 999);
    renewal.insert("period_start_days_ago", 2);
    // A negative value lies ahead: from 2 days ago to 28 days from now makes a 30-day period. The
    // coupon purchase below spans 41 + 49 = 90 days in the same way.
    renewal.insert("period_end_days_ago", -28);
    list.append(renewal);
    list.append(purchase("inv_buy_201", "ORV-2026-0201", 20, "lite", "month", "ph-1002", "Shop", 599));
    QJsonObject coupon = purchase("inv_buy_202", "ORV-2026-0202", 41, "gaming", "quarter", "ph-1003", "Gaming rig", 1500);
    coupon.insert("discount_cents", 500);
    coupon.insert("coupon_code", "SPRING");
    coupon.insert("period_start_days_ago", 41);
    coupon.insert("period_end_days_ago", -49);
    list.append(coupon);
    QJsonObject split = purchase("inv_ren_190", "ORV-2026-0190", 62, "cloud", "month", "ph-1001", "Work phone", 999);
    split.insert("wallet_cents_used", 400);
    list.append(split);
    list.append(purchase("inv_buy_150", "ORV-2025-0150", 125, "cloud", "month", "ph-1001", "Work phone", 999));
    list.append(purchase("inv_buy_120", "ORV-2025-0120", 210, "lite", "month", "ph-1002", "Shop", 599));
    // One the service could not date.
    list.append(QJsonObject{{"id", "inv_undated_1"}, {"kind", "purchase"}, {"status", "paid"}, {"number", ""},
                            {"amount_cents", 1299}, {"provider", "stripe"}});
    // The top-ups come from the shared demo list and are mixed in before sorting, so they take
    // their place among the purchases.
    for (const DemoTopUp& topUp : demoTopUps()) list.append(demoTopUpInvoice(topUp));
    // Newest first, the undated one last.
    QList<QJsonObject> sorted;
    for (const QJsonValue& value : list) sorted << value.toObject();
    std::sort(sorted.begin(), sorted.end(), [](const QJsonObject& a, const QJsonObject& b) {
        // A missing age counts as a billion days, which puts the undated invoice at the end. Equal
        // ages fall back to the id, so the order is the same on each run.
        const double daysA = a.value("at_days_ago").toDouble(1e9);
        const double daysB = b.value("at_days_ago").toDouble(1e9);
        return daysA != daysB ? daysA < daysB : a.value("id").toString() < b.value("id").toString();
    });
    QJsonArray out;
    for (const QJsonObject& invoice : sorted) out.append(invoice);
    return out;
}

void Invoices::load(const Seed& seed, const Accounts& accounts) {
    invoices_.clear();
    QJsonObject byAccount = seed.json.value("invoices").toObject();
    // The presence of the key decides, not its content: a seed with an empty "invoices" object
    // gets no demo invoices.
    if (!seed.json.contains("invoices")) {
        const Account* demo = accounts.find(QStringLiteral("acc_demo"));
        if (demo) byAccount.insert(demo->id, demoInvoices());
    }
    for (auto it = byAccount.begin(); it != byAccount.end(); ++it) {
        const Account* account = accounts.find(it.key());
        // Entries that match no account are skipped. The list is stored under the account's id,
        // whatever key the seed used, because the routes look it up by id.
        if (account) invoices_.insert(account->id, resolved(it.value().toArray()));
    }
}

QJsonArray Invoices::resolved(const QJsonArray& invoices) const {
    // Read once, so all dates in the list count from the same moment and a 30-day period comes out
    // exact.
    const qint64 now = clock_.nowMs();
    const auto daysAgo = [now](const QJsonValue& days) {
        // One day is 86,400,000 ms, so 0.5 is twelve hours back and -28 is 28 days ahead. A value
        // that is not a number counts as 0, which is now.
        return StandinClock::iso(now - qint64(std::llround(days.toDouble() * invoiceDayMs)));
    };
    QJsonArray list;
    for (const QJsonValue& value : invoices) {
        QJsonObject invoice = value.toObject();
        for (const char* key : {"at", "period_start", "period_end"}) {
            const QString relative = QLatin1String(key) + QLatin1String("_days_ago");
            // The relative field is removed and its result overwrites an absolute one of the same
            // name. Fields without a relative form stay as they were.
            if (invoice.contains(relative)) invoice.insert(QLatin1String(key), daysAgo(invoice.take(relative)));
        }
        list.append(invoice);
    }
    return list;
}

void Invoices::addControlRoutes(Router& router, const Accounts& accounts) {
    // The handler keeps references to this object and to accounts, so both must outlive the
    // router's use of it.
    router.add("POST", "/__standin/invoices", Router::Access::open, [this, &accounts](Request& r) {
        const Account* account = accounts.find(r.text(QStringLiteral("account")));
        if (!account) throw Refusal{400, QStringLiteral("unknown_account"), QStringLiteral("No such account.")};
        // The list replaces the old one and keeps the order it was sent in. A missing or non-array
        // "invoices" empties the account's list.
        const QJsonArray list = resolved(r.json.value("invoices").toArray());
        invoices_.insert(account->id, list);
        return Reply::json({{"invoices", list.size()}});
    });
}

// Put at the front to keep the newest first. The invoice is stored as given, so its dates must
// already be absolute; an account without a list gets one.
void Invoices::add(const QString& accountId, const QJsonObject& invoice) { invoices_[accountId].prepend(invoice); }

bool Invoices::has(const QString& accountId, const QString& invoiceId) const {
    // An unknown account yields an empty array, so the answer is false.
    const QJsonArray list = invoices_.value(accountId);
    return std::any_of(list.begin(), list.end(),
                       [&invoiceId](const QJsonValue& value) { return value.toObject().value("id").toString() == invoiceId; });
}

void Invoices::addRoutes(Router& router) {
    using Access = Router::Access;
    router.add("GET", "/v1/billing/invoices", Access::bearer, [this](Request& r) { return list(r); });
    router.add("GET", "/v1/billing/invoices/{}/pdf", Access::bearer, [this](Request& r) { return pdf(r); });
}

Reply Invoices::list(const Request& request) const {
    const QString kind = request.queryValue(QStringLiteral("kind"));
    QJsonArray out;
    for (const QJsonValue& value : invoices_.value(request.accountId)) {
        // An invoice without a kind counts as a purchase for the filter, but is returned without
        // the field being added.
        const QString its = value.toObject().value("kind").toString(QStringLiteral("purchase"));
        if (kind.isEmpty() || its == kind) out.append(value);
    }
    return Reply::json({{"invoices", out}});
}

Reply Invoices::pdf(const Request& request) const {
    // Checked before the lookup, so with this setting on even an unknown id gets 501 and not 404.
    if (settings_.invoicePdfsMissing) {
        throw Refusal{501, QStringLiteral("not_implemented"), QStringLiteral("Invoice PDFs are not available.")};
    }
    for (const QJsonValue& value : invoices_.value(request.accountId)) {
        const QJsonObject invoice = value.toObject();
        // Only the caller's own list is searched, so an id that belongs to another account ends in
        // the same 404 as one that does not exist.
        if (invoice.value("id").toString() != request.ids.value(0)) continue;
        Reply reply;
        reply.body = pdfOf(invoice);
        reply.contentType = "application/pdf";
        return reply;
    }
    throw Refusal{404, QStringLiteral("invoice_not_found"), QStringLiteral("There is no such invoice on this account.")};
}

QByteArray Invoices::pdfOf(const QJsonObject& invoice) {
    const QString number = invoice.value("number").toString();
    // An invoice without a number is titled by its id, so the undated demo one reads "Invoice
    // inv_undated_1".
    const QString title = (invoice.value("kind").toString() == u"topup" ? QStringLiteral("Receipt ") : QStringLiteral("Invoice ")) +
                          (number.isEmpty() ? invoice.value("id").toString() : number);
    const qint64 cents = qint64(invoice.value("amount_cents").toDouble());
    // The remainder is padded to two digits: 1299 gives "$12.99" and 1505 gives "$15.05".
    const QString amount = QStringLiteral("Total $%1.%2").arg(cents / 100).arg(qAbs(cents % 100), 2, 10, QChar(u'0'));
    // Draws the title at 18 points, then moves down 28 units for the amount at 12 points.
    const QByteArray content = QStringLiteral("BT /F1 18 Tf 72 720 Td (%1) Tj 0 -28 Td /F1 12 Tf (%2) Tj ET")
                                   .arg(pdfText(title), pdfText(amount))
                                   .toLatin1();
    // The position in this list fixes the object number, starting at 1, and references such as "4
    // 0 R" rely on it. Reordering or inserting an object means renumbering them. The stream length
    // must equal the bytes of the content alone.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where the object starts; the
        // first one is at 9, right after the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes, hence the ten padded digits and the blank
    // before the line break. The first object gives "0000000009 00000 n ".
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The size counts the free entry 0 as well, so five objects give 6. The number after
    // "startxref" is where the table begins, which readers use to find the objects.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
