#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "auth/secure_token_store.h"
#include "state/accounts_area.h"
#include "state/app_state.h"
#include "state/sign_in_area.h"
#include "storage/file_key_value_store.h"

#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"

#include <QJsonArray>

using namespace test;

namespace {

// One main window's worth of parts over the app-data folder: client, token store and vault.
struct Window {
    Window()
        : api(std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>())),
          state(api) {
        state.setVault(std::make_shared<AccountVault>(std::make_unique<FileKeyValueStore>()));
    }
    // Has to stay above `state`: members are built in declaration order and destroyed in reverse,
    // so the client exists before the state is built over it and outlives it.
    RozorOdiveApi api;
    AppState state;
};

// The main window's state opens the account's realtime channel too.
class RestoreEndToEnd : public StandinClientTest {
protected:
    static QStringList authorizationsOf(const QString& method, const QString& path) {
        QStringList found;
        for (const QJsonObject& request : standin().sent(method, path))
            found.append(request.value("headers").toObject().value("authorization").toString());
        return found;

    }

    TempAppData appData;
};

TEST_F(RestoreEndToEnd, ASessionSignedInIsRestoredByTheNextStartAndSignedOutOnce) {
    {
        Window first;
        ASSERT_FALSE(run(first.state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(first.state.accounts().accountLoaded());
    }

    Window second;
    ASSERT_TRUE(run(second.state.tryRestore()));
    EXPECT_TRUE(second.state.signedIn());
    // A true answer from tryRestore is not taken to mean that the loads have ended, so both are
    // awaited before their results are read.
    ASSERT_TRUE(waitUntil([&] { return second.state.accounts().accountLoaded() && second.state.devicesLoaded(); }));
    EXPECT_EQ(second.state.accounts().accountEmail(), "demo@orvane.example");
    EXPECT_FALSE(second.state.firstLoadFailed());

    run(second.state.signOutApp());
    EXPECT_FALSE(second.state.signedIn());
    const QStringList logouts = authorizationsOf("POST", "/v1/auth/logout");
    ASSERT_EQ(logouts.size(), 1);
    // The pair the first start stored, which the restored session used for its account.
    const QStringList reads = authorizationsOf("GET", "/v1/account");
    // One read for each start: the sign-in of the first window and the restore of the second.
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0], reads[1]);
    EXPECT_EQ(logouts[0], reads[1]);
    EXPECT_FALSE(logouts[0].isEmpty());

    Window third;
    EXPECT_FALSE(run(third.state.tryRestore()));
}

}  // namespace
