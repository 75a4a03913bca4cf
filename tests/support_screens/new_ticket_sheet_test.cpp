#include "support/new_ticket_sheet.h"

#include "records/api_invoice.h"

#include <QDateTime>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

ApiInvoice invoice(const char* id, const char* at, const char* kind = "purchase", const char* provider = "stripe",
                   const char* status = "paid") {
    QJsonObject json{{"id", id}, {"kind", kind}, {"provider", provider}, {"status", status}, {"amount_cents", 500}};
    if (at) json.insert("at", at);
    return ApiInvoice(json);
}

QStringList idsOf(const QList<ApiInvoice>& invoices) {
    QStringList ids;
    for (const ApiInvoice& invoice : invoices) ids << invoice.id();
    return ids;
}

TEST(ChoosableInvoices, DatedNewestFirstThenUndatedInTheServicesOrder) {
    const QList<ApiInvoice> loaded = {
        invoice("u1", nullptr),
        invoice("d_old", "2025-01-01T10:00:00Z"),
        invoice("u2", nullptr),
        invoice("d_new", "2025-06-01T10:00:00Z"),
        invoice("tie_a", "2025-03-01T10:00:00Z"),
        invoice("u3", nullptr),
        invoice("tie_b", "2025-03-01T10:00:00Z"),
    };
    EXPECT_EQ(idsOf(choosableInvoices(loaded, SupportCategory::billing)),
              QStringList({"d_new", "tie_a", "tie_b", "d_old", "u1", "u2", "u3"}));
    EXPECT_TRUE(choosableInvoices({}, SupportCategory::billing).isEmpty());
}

TEST(ChoosableInvoices, ManyUndatedAmongDatedSortSafely) {
    // Enough to take std::sort past its insertion sort, where a comparison that is not a
    // strict weak order can run out of bounds.
    QList<ApiInvoice> loaded;
    QStringList undated;
    for (int i = 0; i < 200; ++i) {
        const QByteArray id = QByteArray::number(i);
        if (i % 3 == 0) {
            loaded << invoice(id.constData(), nullptr);
            undated << QString::fromLatin1(id);
        } else {
            const QDateTime at(QDate(2025, 1, 1), QTime(i % 17, 0), Qt::UTC);
            loaded << ApiInvoice(QJsonObject{{"id", QString::fromLatin1(id)}, {"at", at.toString(Qt::ISODate)}});
        }
    }
    const QStringList ids = idsOf(choosableInvoices(loaded, SupportCategory::other));
    ASSERT_EQ(ids.size(), 200);
    EXPECT_EQ(ids.mid(ids.size() - undated.size()), undated);
}

TEST(ChoosableInvoices, ARefundOffersOnlyRefundableTopUps) {
    const QList<ApiInvoice> loaded = {
        invoice("card", "2025-02-01T10:00:00Z", "topup", "stripe"),
        invoice("test", "2025-03-01T10:00:00Z", "topup", "dev"),
        invoice("play", "2025-04-01T10:00:00Z", "topup", "play"),
        invoice("refunded", "2025-05-01T10:00:00Z", "topup", "stripe", "refunded"),
        invoice("purchase", "2025-06-01T10:00:00Z"),
    };
    EXPECT_EQ(idsOf(choosableInvoices(loaded, SupportCategory::refund)), QStringList({"test", "card"}));
    EXPECT_EQ(choosableInvoices(loaded, SupportCategory::billing).size(), 5);
}

TEST(SubjectFor, TheGivenSubjectElseTheFirstLine) {
    const QString line80 = QString(80, u'a');
    const QString line81 = QString(76, u'b') + QStringLiteral(" cdef");   // 81
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
    struct Case {
        const char* name;
        QString given;
        QString message;
        QString subject;
    };
    const QList<Case> cases = {
        {"blank lines first", QString(), QStringLiteral("\n\n Screen froze \nthen more"), QStringLiteral("Screen froze")},
        {"80 unchanged", QString(), line80, line80},
        {"81 cut, trailing space gone", QString(), line81, QString(76, u'b') + QStringLiteral("...")},
        {"given wins, trimmed", QStringLiteral("  About it "), QStringLiteral("Body"), QStringLiteral("About it")},
        {"given of 201", QString(201, u's'), QStringLiteral("Body"), QString(200, u's')},
        {"pairs are not split", QString(), emoji.repeated(81), emoji.repeated(77) + QStringLiteral("...")},
        {"nothing", QStringLiteral("   "), QStringLiteral(" \n "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subjectFor(c.given, c.message), c.subject);
    }
}

}  // namespace
