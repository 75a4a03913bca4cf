#pragma once

#include "support/accessible.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/scoped_window_fixture.h"
#include "widgets/modal_fixtures.h"

#include "api/api_exception.h"
#include "auth/pending_prompt.h"
#include "state/accounts_area.h"
#include "state/sign_in_area.h"
#include "util/named_channel.h"
#include "widgets/app_sheet.h"
#include "widgets/modal_close_button.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QAccessible>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace test {

// Far more than any wait on the stand-in needs; a failing wait gives up after it.
inline constexpr std::chrono::seconds promptPatience{10};

inline const QString seedPassword = QStringLiteral("demo-password");
inline const QString demoEmail = QStringLiteral("demo@orvane.example");
inline const QString unverifiedEmail = QStringLiteral("unverified@orvane.example");

// A page in a shown window under the state's scope, on a navigator so that sheets and toasts
// have their layers; the host's secure store (where pending prompts go) answered from memory,
// with every write and delete recorded.
class CodePromptTest : public ScopedWindowTest {
protected:
    void SetUp() override {
        ScopedWindowTest::SetUp();
        page = new QWidget;
        navigator = new Navigator(page);
        window.layout()->addWidget(navigator);
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        NamedChannels::setHostHandler(
            NamedChannels::secureStore,
            [this](const QString& method, const QVariant& arguments) -> QCoro::Task<ChannelReply> {
                const QVariantMap map = arguments.toMap();
                const QString key = map.value(QStringLiteral("key")).toString();
                // Other keys pass through here too (the account cards): only the prompt's calls count.
                const bool prompt = key == PendingPromptStore::key;
                if (method == QLatin1String("write")) {
                    stored.insert(key, map.value(QStringLiteral("value")).toString());
                    if (prompt) storeCalls << QStringLiteral("write");
                }
                if (method == QLatin1String("delete")) {
                    stored.remove(key);
                    if (prompt) storeCalls << QStringLiteral("delete");
                }
                co_return ChannelReply::of(stored.contains(key) ? QVariant(stored.value(key)) : QVariant());
            });
    }
    void TearDown() override {
        Toast::dismiss();
        window.hide();
        drainEvents();
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        ScopedWindowTest::TearDown();
    }

    void signIn(const QString& email) {
        ASSERT_FALSE(run(state.signInArea().signIn(email, seedPassword)));
        ASSERT_TRUE(waitUntil([&] { return state.accounts().accountLoaded(); }, promptPatience));
    }
    // The kind of the pending prompt held now, "" without one.
    QString promptKind() const {
        if (!stored.contains(PendingPromptStore::key)) return {};
        return QJsonDocument::fromJson(stored.value(PendingPromptStore::key).toUtf8()).object().value("kind").toString();
    }
    QJsonObject prompt() const {
        return QJsonDocument::fromJson(stored.value(PendingPromptStore::key).toUtf8()).object();
    }
    template <typename Sheet>
    Sheet* sheet() const {
        return window.findChild<Sheet*>();
    }
    static QString toast() {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
    static ToastCard* toastCard() { return qobject_cast<ToastCard*>(Toast::current()); }
    // The widget under `root` that assistive technology knows by `name`, or null.
    static QWidget* accessibleNamed(const QWidget* root, const QString& name) { return test::findNamed(*root, name); }
    // The mails the stand-in "sent" since its reset: {"to", "kind", "at"} each.
    static QJsonArray mails() { return standin().control(QStringLiteral("mails"), std::nullopt)["mails"].toArray(); }
    static int requestsTo(const QString& path) {
        return standin().sentCount({}, path);
    }
    // Closes the top sheet as the user would, with its close button.
    void closeSheet() {
        for (AppSheet* surface : window.findChildren<AppSheet*>()) {
            if (surface->closeButton() && surface->isVisible()) {
                surface->closeButton()->activate();
                return;
            }
        }
        ADD_FAILURE() << "no sheet to close";
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }
    static ApiException refusal(const char* code, const char* message = "Refused by the service", int status = 400) {
        return ApiException(QString::fromUtf8(code), QString::fromUtf8(message), false, status);
    }

    QWidget* page = nullptr;
    Navigator* navigator = nullptr;
    QHash<QString, QString> stored;
    QStringList storeCalls;   // "write" and "delete" of the pending prompt, in order
};

}  // namespace test
