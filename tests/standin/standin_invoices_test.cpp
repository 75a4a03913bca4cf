#include "service_test.h"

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
    QString token_;
};

TEST_F(StandinInvoices, TheDemoAccountHasMonthsOfThem) {
    const QJsonArray all = invoices();
    const QStringList ids = idsOf(all);
    for (const char* id : {"inv_topup_101", "inv_topup_102", "inv_topup_103", "inv_topup_104"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
    QStringList kinds;
    bool undated = false;
    bool coupon = false;
    bool split = false;
    QStringList providers;
    for (const QJsonValue& value : all) {
        const QJsonObject invoice = value.toObject();
        kinds << invoice["kind"].toString();
        providers << invoice["provider"].toString();
        undated |= !invoice.contains(QStringLiteral("at"));
        coupon |= !invoice["coupon_code"].toString().isEmpty();
        split |= invoice["wallet_cents_used"].toInt() > 0 && invoice["wallet_cents_used"].toInt() < invoice["amount_cents"].toInt();
    }
    EXPECT_TRUE(kinds.contains("topup") && kinds.contains("purchase"));
    EXPECT_TRUE(providers.contains("play") && providers.contains("dev") && providers.contains("stripe"));
    EXPECT_TRUE(undated);
    EXPECT_TRUE(coupon);
    EXPECT_TRUE(split);

    const QJsonArray topUps = invoices(QStringLiteral("?kind=topup"));
    ASSERT_FALSE(topUps.isEmpty());
    for (const QJsonValue& value : topUps) EXPECT_EQ(value["kind"].toString(), "topup");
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
    const QByteArray start = pdf.body.mid(pdf.body.lastIndexOf("startxref\n") + 10).split('\n').value(0);
    EXPECT_EQ(start.toLongLong(), xref);
    const QList<QByteArray> table = pdf.body.mid(xref).split('\n');
    const int objects = table.value(1).split(' ').value(1).toInt();
    ASSERT_GT(objects, 1);
    for (int object = 1; object < objects; ++object) {
        const qsizetype offset = table.value(2 + object).left(10).toLongLong();
        EXPECT_TRUE(pdf.body.mid(offset).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }

    EXPECT_EQ(get(QStringLiteral("/v1/billing/invoices/inv_nope/pdf"), token_).status, 404);
    standin().configure({{"invoice_pdfs_missing", 1}});
    const Answer missing = get(QStringLiteral("/v1/billing/invoices/inv_topup_101/pdf"), token_);
    EXPECT_EQ(missing.status, 501);
    EXPECT_EQ(missing.errorCode(), "not_implemented");
    standin().configure({{"invoice_pdfs_missing", 0}});
}

TEST_F(StandinInvoices, ATopUpIssuesAReceipt) {
    QNetworkRequest request(standin().url().resolved(QUrl(QStringLiteral("/v1/billing/wallet/topup"))));
    request.setRawHeader("authorization", "Bearer " + token_.toLatin1());
    request.setRawHeader("idempotency-key", "idem_receipt_1");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        network_.post(request, QJsonDocument(QJsonObject{{"amount_cents", 2500}}).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QJsonArray activity = get(QStringLiteral("/v1/billing/wallet/activity"), token_).json.value("entries").toArray();
    const QString receipt = activity.first()["invoice_id"].toString();
    const QJsonObject first = invoices().first().toObject();
    EXPECT_EQ(first["id"].toString(), receipt);
    EXPECT_EQ(first["kind"].toString(), "topup");
    EXPECT_EQ(first["amount_cents"].toInt(), 2500);
    EXPECT_EQ(first["card_last4"].toString(), "4242");
    EXPECT_EQ(get(QStringLiteral("/v1/billing/invoices/") + receipt + QStringLiteral("/pdf"), token_).status, 200);
}

TEST_F(StandinInvoices, AControlRouteReplacesThem) {
    standin().control(QStringLiteral("invoices"),
                      QJsonObject{{"account", demoEmail},
                                  {"invoices", QJsonArray{QJsonObject{{"id", "inv_x"}, {"amount_cents", 100}, {"at_days_ago", 1}}}}});
    const QJsonArray list = invoices();
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list.first()["at"].toString().isEmpty());
    EXPECT_FALSE(list.first().toObject().contains(QStringLiteral("at_days_ago")));
}

}  // namespace
}  // namespace standin_test
