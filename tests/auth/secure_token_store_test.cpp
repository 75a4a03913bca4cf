/*
 * Checks SecureTokenStore over its file and channel back ends, and the CrossProcessLock that its
 * guard() uses with the file. Each test first makes a TempAppData folder, in which the token file,
 * its damaged copy and the lock file are then looked for. Actions passed to a guard are coroutines
 * that start as soon as the lock is theirs, so flags set in them show who got in. The lock tests
 * use a TestClock, so waiting for a held lock takes no real time.
 */
#include "auth/cross_process_lock.h"
#include "auth/secure_token_store.h"
#include "storage/channel_key_value_store.h"
#include "storage/file_key_value_store.h"
#include "util/shared_completion.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Each call builds a store of its own with its own back end, so two of them share nothing but the
// files, as two processes would.
std::unique_ptr<SecureTokenStore> fileStore(std::chrono::milliseconds lockWait = CrossProcessLock::defaultWait) {
    return std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>(), lockWait);
}

// A guarded action that records that it ran and then waits for the test to let it end.
struct HeldAction {
    // Set before the action first suspends, so it tells whether the lock let the action in, not
    // whether the action ended.
    bool ran = false;
    std::shared_ptr<SharedCompletion<void>> gate = std::make_shared<SharedCompletion<void>>();

    TokenStore::Action action() {
        // The lambda keeps a plain pointer to this object, which must therefore outlive the start
        // of the action; the gate is shared and needs no such care.
        return [this, gate = gate]() -> QCoro::Task<> {
            ran = true;
            // The future is a local of the coroutine, so after suspending the action needs nothing
            // from the lambda's captures.
            QFuture<void> open = gate->future();
            co_await open;
        };
    }
    void release() { gate->complete(); }
};

}  // namespace

TEST(SecureTokenStore, KeepsThePairInAnOwnerOnlyFile) {
    test::TempAppData dir;
    auto store = fileStore();
    const AuthTokens pair{QStringLiteral("a1"), QStringLiteral("r1"), QStringLiteral("acc_demo")};

    EXPECT_EQ(test::run(store->read()), std::nullopt);
    test::run(store->write(pair));
    EXPECT_EQ(test::run(store->read()), pair);
    EXPECT_EQ(test::run(fileStore()->read()), pair);   // as another process sees it

    const QFileInfo file(dir.file(QStringLiteral("auth_tokens.json")));
    // The mask picks the group and other bits, so zero means that nobody but the owner may read or
    // write.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_EQ(QFileInfo(dir.path()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), 0);

    test::run(store->clear());
    EXPECT_EQ(test::run(store->read()), std::nullopt);
    // Clearing removes the file itself; an emptied file would not do.
    EXPECT_FALSE(QFileInfo::exists(file.filePath()));
}

TEST(SecureTokenStore, ReadsAnythingUnusableAsNoSession) {
    test::TempAppData dir;
    FileKeyValueStore raw;
    auto store = fileStore();
    struct Case {
        const char* stored;
        std::optional<AuthTokens> expected;
    };
    // Both tokens must be strings, but a bad account id costs only the account: with 42 the pair
    // is still read and the account left unset. AuthTokens::fromJson is stricter and throws on
    // that same record. Blanks before the JSON do no harm.
    const Case cases[] = {
        {"{}", std::nullopt},
        {R"({"access_token":5,"refresh_token":"r"})", std::nullopt},
        {R"({"access_token":"a"})", std::nullopt},
        {R"(["a","r"])", std::nullopt},
        {R"({"access_token":"a","refresh_to)", std::nullopt},
        {"c2VhbGVkIGJ5IHNvbWVvbmUgZWxzZQ==", std::nullopt},   // not sealed for this user
        {"not base64 at all!", std::nullopt},
        {R"({"access_token":"a","refresh_token":"r","account_id":42})", AuthTokens{"a", "r", std::nullopt}},
        {R"( {"access_token":"a","refresh_token":"r","account_id":"acc_1"})", AuthTokens{"a", "r", "acc_1"}},
    };
    // A missing file reads as empty bytes, so a damaged copy that was not made differs from the
    // stored record.
    const auto contentOf = [&](const QString& name) {
        QFile file(dir.file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written through the plain key-value store, so the text gets past the token store's own
        // encoding.
        test::run(raw.write(SecureTokenStore::storedKey, QString::fromUtf8(c.stored)));
        // The read comes before the comparison because reading is what sets an unusable record
        // aside. For the last two, usable records the copy must differ from the current file.
        EXPECT_EQ(test::run(store->read()), c.expected);
        // An unusable record is kept beside the file, so that the next sign-in replaces nothing unseen.
        EXPECT_EQ(contentOf(QStringLiteral("auth_tokens.json.damaged")) == contentOf(QStringLiteral("auth_tokens.json")),
                  !c.expected);
    }
}

TEST(SecureTokenStore, TheLockFileStaysEmptyBesideTheTokens) {
    test::TempAppData dir;
    auto store = fileStore();
    const QString lockFile = dir.file(QStringLiteral("auth_tokens.lock"));
    EXPECT_FALSE(QFileInfo::exists(lockFile));

    TokenStore::Action write = [&]() -> QCoro::Task<> {
        AuthTokens pair{"a", "r", std::nullopt};
        co_await store->write(std::move(pair));
    };
    // The lock file was absent until now: taking the guard creates it, not building the store.
    test::run(store->guard(write));
    TokenStore::Action clear = [&]() -> QCoro::Task<> { co_await store->clear(); };
    test::run(store->guard(clear));

    const QFileInfo lock(lockFile);
    ASSERT_TRUE(lock.exists());
    // The file outlives both guards and holds no bytes, neither tokens nor anything about the
    // holder.
    EXPECT_EQ(lock.size(), 0);
    EXPECT_EQ(lock.permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(SecureTokenStore, OnlyTheFileStoreTakesALock) {
    test::TempAppData dir;
    // The channel back end has no file to share between processes, so guard() runs the action
    // directly and leaves no lock file.
    SecureTokenStore store(std::make_unique<ChannelKeyValueStore>());
    bool ran = false;
    TokenStore::Action action = [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    test::run(store.guard(action));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("auth_tokens.lock"))));
}

TEST(CrossProcessLock, TwoGuardsOfOneProcessTakeTurns) {
    test::TempAppData dir;
    TestClock clock;
    auto first = fileStore();
    auto second = fileStore();
    HeldAction holder;
    HeldAction waiter;

    auto holding = first->guard(holder.action());
    ASSERT_TRUE(holder.ran);
    auto waiting = second->guard(waiter.action());
    // Time alone doesn't let the second guard in while the first action is still held at its gate.
    clock.advance(5s);
    EXPECT_FALSE(waiter.ran);

    holder.release();
    // release() only opens the gate. The first guard has to run to its end, which frees the lock,
    // before the clock moves on to the waiter's next try.
    test::run(std::move(holding));
    clock.advance(CrossProcessLock::retryEvery);
    EXPECT_TRUE(waiter.ran);
    waiter.release();
    test::run(std::move(waiting));
}

TEST(CrossProcessLock, AFailingActionPassesItsFailureOnAndReleasesTheLock) {
    test::TempAppData dir;
    TestClock clock;
    CrossProcessLock lock(dir.file(QStringLiteral("auth_tokens.lock")));
    CrossProcessLock::Action failing = []() -> QCoro::Task<> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception travels in the task instead of leaving the call directly.
        throw std::runtime_error("refresh broke");
        co_return;
    };
    EXPECT_THROW(test::run(lock.run(failing)), std::runtime_error);

    bool ran = false;
    CrossProcessLock::Action next = [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    auto running = lock.run(next);
    EXPECT_TRUE(ran);   // at once: nobody holds the lock, and the clock never moved
    test::run(std::move(running));
}

TEST(CrossProcessLock, AFolderThatCannotBeMadeLeavesTheActionUnguarded) {
    test::TempAppData dir;
    // A plain file stands where the lock's path needs a folder, so /plain-file/sub can't be
    // created. The action must run all the same, without a lock.
    QFile blocker(dir.root() + QStringLiteral("/plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CrossProcessLock lock(blocker.fileName() + QStringLiteral("/sub/auth_tokens.lock"));
    bool ran = false;
    CrossProcessLock::Action action = [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    };
    test::run(lock.run(action));
    EXPECT_TRUE(ran);
}
