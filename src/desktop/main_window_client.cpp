#include "desktop/main_window_client.h"

#include "api/client_identity.h"
#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "auth/secure_token_store.h"
#include "state/app_state.h"
#include "storage/file_key_value_store.h"

QCoro::Task<> useMainWindowClient() {
    // The token lock is made on the store's first guarded action.
    auto tokens = std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>());
    RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>(std::move(tokens)));
    AccountVault::setInstance(std::make_shared<AccountVault>(std::make_unique<FileKeyValueStore>()));
    co_await ClientIdentity::load();
    // The client was made before the identity was known.
    RozorOdiveApi::instance().refreshUserAgent();
}

std::unique_ptr<AppState> makeMainWindowState() {
    auto state = std::make_unique<AppState>(RozorOdiveApi::instance());
    state->setVault(AccountVault::instance());
    return state;
}

void endMainWindowRequests() { RozorOdiveApi::instance().closeRequests(); }
