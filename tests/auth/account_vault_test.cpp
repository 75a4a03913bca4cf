#include "auth/account_vault.h"
#include "storage/file_key_value_store.h"

#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <qcoro/qcorosignal.h>

namespace {

ParkedAccount account(const QString& id, const QString& name = {}) {
    return {id, id + QStringLiteral("@orvane.example"), name, AuthTokens{"a_" + id, "r_" + id, id}, std::nullopt};
}

QStringList idsOf(const QList<ParkedAccount>& accounts) {
    QStringList ids;
    for (const auto& entry : accounts) ids.append(entry.id);
    return ids;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lets the event loop turn once, as a real store's file or channel work would.
QCoro::Task<> pause() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// A store whose every read and write suspends, so that overlapping operations interleave.
class SlowStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await pause();
        if (!values_.contains(key)) co_return std::nullopt;
        co_return values_.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await pause();
        values_.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await pause();
        values_.remove(key);
    }

private:
    QHash<QString, QString> values_;
};

// Runs all of them at once and waits for the last.
template <typename... Tasks>
QCoro::Task<> all(Tasks... tasks) {
    (co_await std::move(tasks), ...);
}

class AccountVaultTest : public ::testing::Test {
protected:
    QString file() const { return dir.file(QStringLiteral("parked_accounts.json")); }
    void place(const QByteArray& json) {
        test::run(FileKeyValueStore().write(AccountVault::storedKey, QString::fromUtf8(json)));
    }

    test::TempAppData dir;
    TestClock clock;
    AccountVault vault{std::make_unique<FileKeyValueStore>()};
};

}  // namespace

TEST_F(AccountVaultTest, ParkingAnIdAgainLeavesOneEntryFirst) {
    for (const char* id : {"acc_a", "acc_b", "acc_c"}) test::run(vault.park(account(id)));
    EXPECT_EQ(idsOf(test::run(vault.list())), (QStringList{"acc_c", "acc_b", "acc_a"}));

    test::run(vault.park(account("acc_a", "Again")));
    const auto listed = test::run(vault.list());
    EXPECT_EQ(idsOf(listed), (QStringList{"acc_a", "acc_c", "acc_b"}));
    EXPECT_EQ(listed.first().name, QStringLiteral("Again"));
}

TEST_F(AccountVaultTest, TakingTheLastEntryRemovesTheKey) {
    test::run(vault.park(account("acc_a")));
    test::run(vault.park(account("acc_b")));
    const QByteArray before = contentOf(file());

    EXPECT_EQ(test::run(vault.take(QStringLiteral("acc_x"))), std::nullopt);
    EXPECT_EQ(contentOf(file()), before);   // nothing written

    EXPECT_EQ(test::run(vault.take(QStringLiteral("acc_a"))), account("acc_a"));
    EXPECT_EQ(idsOf(test::run(vault.list())), QStringList{"acc_b"});
    EXPECT_EQ(test::run(vault.take(QStringLiteral("acc_b"))), account("acc_b"));
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(test::run(vault.list()).isEmpty());
}

TEST_F(AccountVaultTest, UpdateKeepsThePlaceAndStampsTheTime) {
    for (const char* id : {"acc_a", "acc_b", "acc_c"}) test::run(vault.park(account(id, "Name")));
    test::run(vault.update(QStringLiteral("acc_b"), AuthTokens{"a2", "r2", QStringLiteral("acc_elsewhere")},
                           QStringLiteral("new@orvane.example")));

    const auto listed = test::run(vault.list());
    EXPECT_EQ(idsOf(listed), (QStringList{"acc_c", "acc_b", "acc_a"}));
    const ParkedAccount& updated = listed[1];
    EXPECT_EQ(updated.email, QStringLiteral("new@orvane.example"));
    EXPECT_EQ(updated.name, QStringLiteral("Name"));
    EXPECT_EQ(updated.tokens, (AuthTokens{"a2", "r2", QStringLiteral("acc_b")}));
    EXPECT_EQ(updated.refreshedAt, clock.now());
    EXPECT_EQ(listed[0], account("acc_c", "Name"));

    const QByteArray before = contentOf(file());
    test::run(vault.update(QStringLiteral("acc_x"), AuthTokens{"a", "r", std::nullopt}));
    EXPECT_EQ(test::run(vault.list()), listed);
    EXPECT_EQ(contentOf(file()), before);
}

TEST_F(AccountVaultTest, KeepsTheListAsPlainJsonInAnOwnerOnlyFile) {
    ParkedAccount refreshed = account("acc_a", "Ann");
    refreshed.refreshedAt = QDateTime::fromString(QStringLiteral("2025-03-01T13:00:00.250+01:00"), Qt::ISODateWithMs);
    test::run(vault.park(refreshed));

    const QJsonDocument stored = QJsonDocument::fromJson(test::run(FileKeyValueStore().read(AccountVault::storedKey))->toUtf8());
    ASSERT_TRUE(stored.isArray());
    const QJsonObject entry = stored.array().first().toObject();
    EXPECT_EQ(entry.value("refreshed_at"), QStringLiteral("2025-03-01T12:00:00.250Z"));
    EXPECT_EQ(entry.value("tokens").toObject().value("account_id"), QStringLiteral("acc_a"));
    EXPECT_EQ(test::run(vault.list()), QList<ParkedAccount>{refreshed});

    const auto permissions = QFileInfo(file()).permissions();
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_F(AccountVaultTest, ReadsWhatItCanAndDropsTheRest) {
    struct Case {
        const char* name;
        QByteArray stored;
        QStringList ids;
    };
    const Case cases[] = {
        {"an object, not an array", R"({"id":"acc_a"})", {}},
        {"not JSON", "[{", {}},
        {"entry without refresh token skipped",
         R"([{"id":"acc_a","email":"a@x","tokens":{"access_token":"a"}},
             {"id":"acc_b","email":"b@x","tokens":{"access_token":"a","refresh_token":"r"}}])",
         {"acc_b"}},
        {"entries without id, e-mail or tokens object skipped",
         R"([{"email":"a@x","tokens":{}}, {"id":"acc_b","tokens":{}}, {"id":"acc_c","email":"c@x","tokens":"t"}, 7])",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(c.stored);
        EXPECT_EQ(idsOf(test::run(vault.list())), c.ids);
        // What could not be read is kept beside the file before the next save drops it.
        EXPECT_EQ(contentOf(file() + QStringLiteral(".damaged")), contentOf(file()));
    }

    place(R"([{"id":"acc_a","email":"a@x","name":"   ","refreshed_at":"yesterday",
               "tokens":{"access_token":"a","refresh_token":"r","account_id":"acc_other"}}])");
    const auto listed = test::run(vault.list());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].label(), QStringLiteral("a@x"));
    EXPECT_EQ(listed[0].tokens.accountId, QStringLiteral("acc_a"));
    EXPECT_EQ(listed[0].refreshedAt, std::nullopt);
}

// The stored pair's own account claim never counts, so a wrongly typed one keeps the entry.
TEST_F(AccountVaultTest, TokensAlwaysCarryTheEntrysOwnId) {
    const char* claims[] = {R"("acc_other")", "42", "null", "{}", "[]", "true"};
    for (const char* claim : claims) {
        SCOPED_TRACE(claim);
        place(QByteArray(R"([{"id":"acc_a","email":"a@x","tokens":{"access_token":"a","refresh_token":"r","account_id":)") +
              claim + "}}]");
        const auto listed = test::run(vault.list());
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].tokens, (AuthTokens{"a", "r", QStringLiteral("acc_a")}));
    }
}

TEST(ParkedAccount, LabelIsTheTrimmedNameOrTheEmail) {
    EXPECT_EQ(account("acc_a", "  Ann Lee ").label(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(account("acc_a", "").label(), QStringLiteral("acc_a@orvane.example"));
}

TEST(AccountVault, AMemoryVaultNeverTouchesTheDisk) {
    test::TempAppData dir;
    AccountVault vault;
    test::run(vault.park(account("acc_a")));
    test::run(vault.park(account("acc_b")));
    EXPECT_EQ(idsOf(test::run(vault.list())), (QStringList{"acc_b", "acc_a"}));
    EXPECT_EQ(test::run(vault.take(QStringLiteral("acc_b"))), account("acc_b"));
    EXPECT_EQ(idsOf(test::run(vault.list())), QStringList{"acc_a"});
    EXPECT_FALSE(QFileInfo::exists(dir.path()));
}

TEST(AccountVault, AMemoryVaultGivesEachPairItsEntrysId) {
    const std::optional<QString> claims[] = {QStringLiteral("acc_other"), std::nullopt};
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.value_or(QStringLiteral("no account")).toStdString());
        AccountVault vault;
        ParkedAccount parked = account("acc_a");
        parked.tokens = parked.tokens.withAccount(claim);
        test::run(vault.park(parked));
        test::run(vault.park(account("acc_b")));
        test::run(vault.update(QStringLiteral("acc_b"), AuthTokens{"a2", "r2", claim}));

        const auto listed = test::run(vault.list());
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[0].tokens, (AuthTokens{"a2", "r2", QStringLiteral("acc_b")}));
        EXPECT_EQ(listed[1].tokens, account("acc_a").tokens);
        EXPECT_EQ(test::run(vault.take(QStringLiteral("acc_a"))), account("acc_a"));
    }
}

// Switching accounts takes one entry out and parks another at the same moment; neither
// change may be lost, or an account whose session was already handed over disappears.
TEST(AccountVault, OverlappingOperationsLoseNothing) {
    AccountVault vault(std::make_unique<SlowStore>());
    test::run(vault.park(account("acc_x")));

    auto taken = std::make_shared<std::optional<ParkedAccount>>();
    auto take = [](AccountVault& v, std::shared_ptr<std::optional<ParkedAccount>> out) -> QCoro::Task<> {
        const QString id = QStringLiteral("acc_x");
        *out = co_await v.take(id);
    };
    // Started in this order, each before any has finished.
    auto first = take(vault, taken);
    auto second = vault.park(account("acc_y"));
    auto third = vault.park(account("acc_z"));
    auto fourth = vault.update(QStringLiteral("acc_y"), AuthTokens{"a2", "r2", std::nullopt});
    test::run(all(std::move(first), std::move(second), std::move(third), std::move(fourth)));

    EXPECT_EQ(*taken, account("acc_x"));
    const auto listed = test::run(vault.list());
    EXPECT_EQ(idsOf(listed), (QStringList{"acc_z", "acc_y"}));
    EXPECT_EQ(listed[1].tokens.refreshToken, QStringLiteral("r2"));
}
