/*
 * Exercises what a shared Cancellation does to REST calls before, during and after their request.
 * A call is started detached and records how it ended in an Outcome on the heap, which the test
 * polls with waitUntil. The scripted server holds a route to keep its request in flight at a known
 * point, so a cancel cannot race the answer. Each test therefore scripts its routes first, starts
 * the call, and waits for the server to have the request before it cancels or releases anything.
 */
#include "ops_fixture.h"

#include "records/api_file_entry.h"
#include "records/api_proxy.h"
#include "util/cancellation.h"
#include "util/detach.h"

#include "support/log_capture.h"

namespace test {
namespace {

const QString p1 = QStringLiteral("p1");
const QByteArray filesRoute = "/v1/devices/p1/files";
const QByteArray proxyRoute = "/v1/devices/p1/proxy";
const QByteArray listing = R"({"entries":[{"name":"a.txt","path":"/a.txt"}]})";

// A call left running while the test acts; what it ended with once it has.
struct Outcome {
    bool done = false;
    // Empty while the call runs as well as after a success, so it means something only once done
    // is true.
    std::optional<ApiException> error;
};

// Takes the task and the outcome by value, so both live in the coroutine's frame and outlast the
// caller. The call's result is dropped.
template <class T>
QCoro::Task<> follow(QCoro::Task<T> call, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(call);
    } catch (const ApiException& error) {
        outcome->error = error;
    }
    // Set after error, and reached on success too, so a test that sees done can read error at
    // once. An exception other than ApiException skips this line and leaves done false.
    outcome->done = true;
}

// Shares the outcome between the coroutine and the test, so a test that leaves early on a failed
// ASSERT does not leave the coroutine writing to a dead object.
template <class T>
std::shared_ptr<Outcome> start(QCoro::Task<T> call) {
    auto outcome = std::make_shared<Outcome>();
    detach(follow(std::move(call), outcome), QStringLiteral("test"));
    return outcome;
}

using RequestCancel = OpsTest;

TEST_F(RequestCancel, ACancelAbortsTheRequestInFlightAndLeavesTheOthersAlone) {
    LogCapture log;
    server.setDefault(filesRoute, ScriptedResponse::json(200, listing));
    server.setDefault(proxyRoute, ScriptedResponse::json(200, R"({"proxy":null})"));
    server.hold(filesRoute);
    server.hold(proxyRoute);
    auto cancel = std::make_shared<Cancellation>();
    const auto listed = start(api.listFiles(p1, QStringLiteral("/"), cancel));
    const auto read = start(api.deviceProxy(p1));
    // Both requests must have reached the server first: a call cancelled before it is sent makes
    // no request, and abandoned() would stay 0.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // Set while a request under this cancellation is in flight, and empty again once that request
    // has ended.
    EXPECT_TRUE(cancel->abortInFlight);

    cancel->cancel();

    ASSERT_TRUE(waitUntil([&] { return listed->done; }));
    ASSERT_TRUE(listed->error);
    EXPECT_TRUE(listed->error->isCancelled());
    EXPECT_FALSE(cancel->abortInFlight);
    // The client's own failure does not prove that the connection was dropped; the server's count
    // does, and it may rise a little later.
    ASSERT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    // The other request in flight still gets its answer.
    EXPECT_FALSE(read->done);
    server.release(proxyRoute);
    ASSERT_TRUE(waitUntil([&] { return read->done; }));
    EXPECT_FALSE(read->error);
    // As does a later one to the route that was cancelled.
    server.release(filesRoute);
    // No cancellation is passed here, since the cancelled one would stop this call too.
    EXPECT_EQ(run(api.listFiles(p1, QStringLiteral("/"))).size(), 1);
    EXPECT_EQ(server.abandoned(), 1);
    // A cancel is no send failure, so it leaves no log line.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

TEST_F(RequestCancel, ACancelledCallSendsNothingAndACancelAfterTheAnswerChangesNothing) {
    server.setDefault(filesRoute, ScriptedResponse::json(200, listing));
    auto cancel = std::make_shared<Cancellation>();
    EXPECT_EQ(run(api.listFiles(p1, QStringLiteral("/"), cancel)).size(), 1);
    EXPECT_FALSE(cancel->abortInFlight);
    cancel->cancel();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.abandoned(), 0);

    // Cancelled for good: the next call under it is not sent.
    const auto later = start(api.listFiles(p1, QStringLiteral("/"), cancel));
    ASSERT_TRUE(waitUntil([&] { return later->done; }));
    ASSERT_TRUE(later->error);
    EXPECT_TRUE(later->error->isCancelled());
    // Still only the first call's request, so the later call failed without reaching the server.
    EXPECT_EQ(server.requests().size(), 1);
}

// Both requests share one abortInFlight, and the later one's abort is the one in force. The
// earlier request must not clear it when it ends, or the cancel would have nothing to abort and
// the later call would stay held.
TEST_F(RequestCancel, AnEarlierRequestEndingKeepsTheAbortOfALaterOneUnderTheSameCancellation) {
    const QByteArray otherFilesRoute = "/v1/devices/p2/files";
    server.setDefault(filesRoute, ScriptedResponse::json(200, listing));
    server.setDefault(otherFilesRoute, ScriptedResponse::json(200, listing));
    server.hold(filesRoute);
    server.hold(otherFilesRoute);
    auto cancel = std::make_shared<Cancellation>();
    const auto earlier = start(api.listFiles(p1, QStringLiteral("/"), cancel));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    const auto later = start(api.listFiles(QStringLiteral("p2"), QStringLiteral("/"), cancel));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));

    server.release(filesRoute);
    ASSERT_TRUE(waitUntil([&] { return earlier->done; }));
    EXPECT_FALSE(earlier->error);
    EXPECT_TRUE(cancel->abortInFlight);

    cancel->cancel();
    ASSERT_TRUE(waitUntil([&] { return later->done; }));
    ASSERT_TRUE(later->error);
    EXPECT_TRUE(later->error->isCancelled());
    // One and not two: the earlier request was answered before the cancel.
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
}

// Whether a failure counts as a cancel depends on how it arose, not on its code, which the service
// can send too. This Cancellation is never cancelled, so the 409 must reach the user with the
// service's own message.
TEST_F(RequestCancel, AServiceAnswerCodedCancelledIsAFailureTheUserSees) {
    server.setDefault(filesRoute, ScriptedResponse::json(409, R"({"error":{"code":"cancelled","message":"The listing was cancelled."}})"));
    const auto listed = start(api.listFiles(p1, QStringLiteral("/"), std::make_shared<Cancellation>()));
    ASSERT_TRUE(waitUntil([&] { return listed->done; }));
    ASSERT_TRUE(listed->error);
    EXPECT_FALSE(listed->error->isCancelled());
    EXPECT_FALSE(isCancellation(std::make_exception_ptr(*listed->error)));
    EXPECT_EQ(userMessage(std::make_exception_ptr(*listed->error)), QStringLiteral("The listing was cancelled."));
}

}  // namespace
}  // namespace test
