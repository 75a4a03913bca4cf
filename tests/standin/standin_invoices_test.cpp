#include "service_test.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include <memory>

namespace standin_test {
namespace {

class StandinInvoices : public ServiceTest {
protected:
    // An override takes the place of the base's SetUp, so that has to be called explicitly, and
    // before the sign-in.
    void SetUp() override {
        ServiceTest::SetUp();
        token_ = signIn().access;
    }
    QJsonArray invoices(const QString& query = {}) {
        return get(QStringLiteral("/v1/billing/invoices") + query, token_).json.value("invoices").toArray();
    }
    static QStringList idsOf(const QJsonArray& list) {
        QStringList ids;
        for (const QJsonValue& value : list) ids << value["id"].toString();
        return ids;
    }
    // Tops the wallet up with the default card; the answer's status.
    int topUp(const QByteArray& key, int cents) {
        QNetworkRequest request(standin().url().resolved(QUrl(QStringLiteral("/v1/billing/wallet/topup"))));
        request.setRawHeader("authorization", "Bearer " + token_.toLatin1());
        // Each caller passes a key of its own, so that every top-up counts as a new payment and
        // not as a repeat of an earlier one.
        request.setRawHeader("idempotency-key", key);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(
            network_.post(request, QJsonDocument(QJsonObject{{"amount_cents", cents}}).toJson(QJsonDocument::Compact)));
        // A timeout gives 0, which is no HTTP status, so callers that expect 200 fail.
        if (!test::waitUntil([&] { return reply->isFinished(); })) return 0;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    QString token_;
};

TEST_F(StandinInvoices, TheDemoAccountHasMonthsOfThem) {
    const QJsonArray all = invoices();
    const QStringList ids = idsOf(all);
    for (const char* id : {"inv_topup_101", "inv_topup_102", "inv_topup_103", "inv_topup_104"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    QStringList kinds;
    // These flags gather, over the whole list, whether at least one invoice shows each trait.
    // Which invoice has it, and where it stands, does not matter.
    bool undated = false;
    bool coupon = false;
    bool split = false;
    QStringList providers;
    for (const QJsonValue& value : all) {
        const QJsonObject invoice = value.toObject();
        kinds << invoice["kind"].toString();
        providers << invoice["provider"].toString();
        // An undated invoice lacks the key altogether; an empty date would not count.
        undated |= !invoice.contains(QStringLiteral("at"));
        coupon |= !invoice["coupon_code"].toString().isEmpty();
        // Split means that the wallet paid a part but not the whole: 300 of 1000 cents counts,
        // while 0 or 1000 of 1000 does not.
        split |= invoice["wallet_cents_used"].toInt() > 0 && invoice["wallet_cents_used"].toInt() < invoice["amount_cents"].toInt();
    }
    EXPECT_TRUE(kinds.contains("topup") && kinds.contains("purchase"));
    EXPECT_TRUE(providers.contains("play") && providers.contains("dev") && providers.contains("stripe"));
    EXPECT_TRUE(undated);
    EXPECT_TRUE(coupon);
    EXPECT_TRUE(split);

    const QJsonArray topUps = invoices(QStringLiteral("?kind=topup"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(topUps.isEmpty());
    for (const QJsonValue& value : topUps) EXPECT_EQ(value["kind"].toString(), "topup");
    // The two filters together must account for the full list, so an invoice of a third kind, or
    // one that both filters return, would show up here.
    EXPECT_EQ(topUps.size() + invoices(QStringLiteral("?kind=purchase")).size(), all.size());

    // Another account sees none of them.
    EXPECT_TRUE(get(QStringLiteral("/v1/billing/invoices"), signIn(otherEmail).access).json.value("invoices").toArray().isEmpty());
}

TEST_F(StandinInvoices, EachHasASmallPdf) {
    const Answer pdf = get(QStringLiteral("/v1/billing/invoices/inv_topup_101/pdf"), token_);
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.contentType, "application/pdf");
    EXPECT_TRUE(pdf.body.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(pdf.body.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(pdf.body.contains("Receipt ORV-R-0101"));
    // The cross-reference table points at each object.
    const qsizetype xref = pdf.body.indexOf("xref\n");
    // "startxref\n" is ten characters long, so the slice begins at the number after it. That
    // number is the byte offset of the table, and the table stands before the trailer, which is
    // why the first "xref\n" in the file is the table and not the tail of "startxref".
    const QByteArray start = pdf.body.mid(pdf.body.lastIndexOf("startxref\n") + 10).split('\n').value(0);
    EXPECT_EQ(start.toLongLong(), xref);
    const QList<QByteArray> table = pdf.body.mid(xref).split('\n');
    // The count includes the reserved entry of object 0. A header of "0 6" would mean that objects
    // 1 to 5 are real, so the loop starts at 1 and stops before the count.
    const int objects = table.value(1).split(' ').value(1).toInt();
    ASSERT_GT(objects, 1);
    for (int object = 1; object < objects; ++object) {
        // An entry starts with a ten-digit, zero-padded offset: 0000000015 reads as 15, and the
        // body must have "1 0 obj" at that byte if the entry is that of object 1.
        const qsizetype offset = table.value(2 + object).left(10).toLongLong();
        EXPECT_TRUE(pdf.body.mid(offset).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }

    EXPECT_EQ(get(QStringLiteral("/v1/billing/invoices/inv_nope/pdf"), token_).status, 404);
    // The switch affects even a receipt whose PDF was served above, so the 501 comes from the
    // setting and not from the id.
    standin().configure({{"invoice_pdfs_missing", 1}});
    const Answer missing = get(QStringLiteral("/v1/billing/invoices/inv_topup_101/pdf"), token_);
    EXPECT_EQ(missing.status, 501);
    EXPECT_EQ(missing.errorCode(), "not_implemented");
    standin().configure({{"invoice_pdfs_missing", 0}});
}

TEST_F(StandinInvoices, ATopUpIssuesAReceipt) {
    ASSERT_EQ(topUp("idem_receipt_1", 2500), 200);
    const QJsonArray activity = get(QStringLiteral("/v1/billing/wallet/activity"), token_).json.value("entries").toArray();
    // Both lists are newest first, so the top-up just made leads the activity as well as the
    // invoices.
    const QString receipt = activity.first()["invoice_id"].toString();
    const QJsonObject first = invoices().first().toObject();
    EXPECT_EQ(first["id"].toString(), receipt);
    EXPECT_EQ(first["kind"].toString(), "topup");
    EXPECT_EQ(first["amount_cents"].toInt(), 2500);
    EXPECT_EQ(first["card_last4"].toString(), "4242");
    EXPECT_EQ(get(QStringLiteral("/v1/billing/invoices/") + receipt + QStringLiteral("/pdf"), token_).status, 200);
}

TEST_F(StandinInvoices, ManyTopUpsNeverReuseADemoReceiptsId) {
    const QStringList demo = idsOf(invoices());
    // Past a hundred events a plain counter would reach the demo's "inv_topup_101".
    for (int i = 0; i < 105; ++i) ASSERT_EQ(topUp("idem_many_" + QByteArray::number(i), 100), 200) << i;
    QStringList ids = idsOf(invoices());
    // removeDuplicates() returns how many entries it removed, so 0 means that every id is
    // distinct.
    EXPECT_EQ(ids.removeDuplicates(), 0);
    // Each of the 105 top-ups must add one invoice and leave the earlier ones in the list.
    EXPECT_EQ(ids.size(), demo.size() + 105);
}

// What a wallet-activity row shows must be what its receipt shows.
TEST_F(StandinInvoices, TheWalletActivityAgreesWithTheReceiptsItPointsAt) {
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& value : invoices()) byId.insert(value["id"].toString(), value.toObject());
    // An activity entry names its card by id while the invoice gives the brand, so this map links
    // the two.
    QHash<QString, QString> brandOfCard;
    for (const QJsonValue& card : get(QStringLiteral("/v1/billing/payment-methods"), token_).json.value("payment_methods").toArray())
        brandOfCard.insert(card["id"].toString(), card["brand"].toString());

    int pointing = 0;
    bool refund = false;
    for (const QJsonValue& value : get(QStringLiteral("/v1/billing/wallet/activity"), token_).json.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        // Entries that point at no invoice have nothing to compare. The rest are counted so that
        // the end of the test can tell whether enough were seen.
        if (!entry.contains(QStringLiteral("invoice_id"))) continue;
        ++pointing;
        const QString id = entry["invoice_id"].toString();
        SCOPED_TRACE(entry["id"].toString().toStdString());
        // Looking up an unknown id in the hash would give an empty object and a string of
        // misleading mismatches, so the test stops here instead.
        ASSERT_TRUE(byId.contains(id)) << id.toStdString();
        const QJsonObject invoice = byId.value(id);
        EXPECT_EQ(invoice["kind"].toString(), "topup");
        EXPECT_EQ(invoice["provider"].toString(), entry["provider"].toString());
        EXPECT_EQ(invoice["card_last4"].toString(), entry["card_last4"].toString());
        if (entry.contains(QStringLiteral("payment_method_id")))
            EXPECT_EQ(invoice["card_brand"].toString(), brandOfCard.value(entry["payment_method_id"].toString()));
        const int amount = invoice["amount_cents"].toInt();
        if (entry["kind"].toString() == u"topup_refund") {
            refund = true;
            // A fully refunded invoice may leave out the refunded amount, which then defaults to
            // the whole: 2000 cents marked refunded must match an entry of -2000. With any other
            // status the field has to be there, for example 500 for an entry of -500; without it
            // the value is 0 and the next check fails.
            const int refunded = invoice["status"].toString() == u"refunded"
                                     ? invoice["amount_refunded_cents"].toInt(amount)
                                     : invoice["amount_refunded_cents"].toInt();
            EXPECT_GT(refunded, 0);
            EXPECT_EQ(entry["amount_cents"].toInt(), -refunded);
            // This compares text, so it stands for an order in time only as long as both
            // timestamps are written in the same sortable format.
            EXPECT_GT(entry["created_at"].toString(), invoice["at"].toString());
        } else {
            EXPECT_EQ(entry["amount_cents"].toInt(), amount);
            EXPECT_EQ(entry["created_at"].toString(), invoice["at"].toString());
        }
        EXPECT_EQ(get(QStringLiteral("/v1/billing/invoices/") + id + QStringLiteral("/pdf"), token_).status, 200);
    }
    // These closing checks keep the loop from passing on too little data: at least four entries
    // must point at receipts, and one of them must be a refund.
    EXPECT_GE(pointing, 4);
    EXPECT_TRUE(refund);
}

TEST_F(StandinInvoices, AControlRouteReplacesThem) {
    standin().control(QStringLiteral("invoices"),
                      QJsonObject{{"account", demoEmail},
                                  {"invoices", QJsonArray{QJsonObject{{"id", "inv_x"}, {"amount_cents", 100}, {"at_days_ago", 1}}}}});
    const QJsonArray list = invoices();
    // A size of one shows that the given list replaces the seeded invoices and is not added to
    // them.
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list.first()["at"].toString().isEmpty());
    // The relative age is an input of the control route. It is turned into the "at" date checked
    // above and must not appear in the answer.
    EXPECT_FALSE(list.first().toObject().contains(QStringLiteral("at_days_ago")));
}

}  // namespace
}  // namespace standin_test
