#pragma once

#include "pipeline_fixture.h"

#include <QJsonDocument>

#include <functional>
#include <span>

namespace test {

// A phone id that must travel as one path segment.
inline const QString phone = QStringLiteral("a/b");

// Runs a call for its request alone, whatever it gives.
template <class T>
QCoro::Task<> discard(QCoro::Task<T> call) {
    co_await std::move(call);
}

// How one REST operation goes out.
struct OpShape {
    const char* name;
    std::function<QCoro::Task<>(PipelineApi&)> call;
    QByteArray method;
    QByteArray target;          // path and query as sent, still percent-encoded
    const char* body;           // the JSON sent; nullptr when the request carries none
    bool keyed = false;         // carries an Idempotency-Key
    bool auth = true;           // carries the session's token
    QByteArray answer = "{}";   // what the service answers
};

// A client with a signed-in session against the scripted loopback server.
class OpsTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        run(api.adopt({QStringLiteral("tok_a"), QStringLiteral("ref_a"), std::nullopt}));
    }

    static QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
    QJsonObject sent() const { return object(last().body); }

    // Sends every case once and checks method, target, body, key and token.
    void expectShapes(std::span<const OpShape> cases) {
        for (const OpShape& c : cases) {
            SCOPED_TRACE(c.name);
            server.clear();
            const QByteArray path = c.target.left(c.target.indexOf('?') < 0 ? c.target.size() : c.target.indexOf('?'));
            server.enqueue(path, ScriptedResponse::json(200, c.answer));
            run(c.call(api));
            ASSERT_EQ(server.requests().size(), 1);
            const RecordedRequest& r = last();
            EXPECT_EQ(r.method, c.method);
            EXPECT_EQ(r.target, c.target);
            if (c.body) {
                const QJsonDocument expected = QJsonDocument::fromJson(c.body);
                ASSERT_FALSE(expected.isNull()) << "the case's body is not JSON";
                EXPECT_EQ(QJsonDocument::fromJson(r.body), expected) << r.body.toStdString();
                EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
            } else {
                EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
                EXPECT_TRUE(r.header("content-type").isEmpty());
            }
            EXPECT_EQ(r.header("idempotency-key").startsWith("idem_"), c.keyed);
            EXPECT_EQ(r.header("authorization"), c.auth ? QByteArray("Bearer tok_a") : QByteArray());
        }
    }
};

}  // namespace test
