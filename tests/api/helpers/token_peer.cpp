// A process of the same user sharing the stored session, as the token-sharing tests need:
//   token_peer hold <app-data>            takes the token lock, prints "held", keeps it until killed
//                                         (or until its stdin closes)
//   token_peer refresh <app-data> <base>  restores the stored session, prints "ready", waits for a
//                                         line on stdin, then makes one authenticated call and
//                                         prints "done <digest of the session's pair>"
// Exit code 0 on success, 1 on failure, 2 on bad arguments.

#include "api/api_config.h"
#include "api/api_exception.h"
#include "api/rozorodive_api.h"
#include "auth/secure_token_store.h"
#include "platform/host.h"
#include "storage/file_key_value_store.h"
#include "util/shared_completion.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

class PeerApi : public RozorOdiveApi {
public:
    using RozorOdiveApi::RozorOdiveApi;
    using RozorOdiveApi::request;
};

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Tokens never reach the output, only a digest to compare them by.
QByteArray digest(const AuthTokens& tokens) {
    return QCryptographicHash::hash((tokens.accessToken + u'\n' + tokens.refreshToken).toUtf8(),
                                    QCryptographicHash::Sha256)
        .toHex();
}

std::unique_ptr<SecureTokenStore> sharedStore() {
    return std::make_unique<SecureTokenStore>(std::make_unique<FileKeyValueStore>());
}

QCoro::Task<> hold() {
    // Ends with the test that started it, should the test never kill it.
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        std::_Exit(0);
    }).detach();
    auto store = sharedStore();
    auto release = std::make_shared<SharedCompletion<void>>();   // never completed
    TokenStore::Action action = [release]() -> QCoro::Task<> {
        say("held");
        QFuture<void> released = release->future();
        co_await released;
    };
    co_await store->guard(std::move(action));
}

QCoro::Task<> refresh() {
    PeerApi api(sharedStore());
    int code = 1;
    try {
        const bool restored = co_await api.restoreSession();
        say(restored ? "ready" : "nothing stored");
        std::string line;
        std::getline(std::cin, line);   // the test starts every peer at once
        const QByteArray get = QByteArrayLiteral("GET");
        const QString path = QStringLiteral("/v1/account");
        co_await api.request(get, path);
        if (api.authTokens()) {
            say("done " + digest(*api.authTokens()));
            code = 0;
        }
    } catch (const ApiException& error) {
        say("failed " + error.toString().toUtf8());
    }
    QCoreApplication::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    Host::setAppDataForTests(args[2]);
    std::function<QCoro::Task<>()> run;
    if (args[1] == QLatin1String("hold")) {
        run = hold;
    } else if (args[1] == QLatin1String("refresh") && args.size() == 4) {
        ApiConfig::setBaseUrlOverride(args[3]);
        run = refresh;
    } else {
        return 2;
    }
    // Started inside the event loop, so that an early exit() is not lost.
    QTimer::singleShot(0, &app, [run] { [[maybe_unused]] auto running = run(); });
    return app.exec();
}
