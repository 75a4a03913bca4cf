#pragma once

#include "api/rozorodive_api.h"
#include "desktop/window_frame.h"
#include "platform/life_cycle.h"
#include "shell/app_shell.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sign_in_area.h"
#include "stream/webrtc_environment.h"
#include "theme/reduced_motion.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include "support/accessible.h"
#include "support/driven_life_cycle.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace test {

// A plain page known by its accessible name, for what a test pushes over the shell or a search.
class NamedPage final : public QWidget {
public:
    explicit NamedPage(const QString& name) { setAccessibleName(name); }
};

// The signed-in shell as the root view shows it: the shell the only page of the window's root
// navigator, the state of the demo account at the stand-in above it, no motion.
class ShellTest : public StandinClientTest {
protected:
    void SetUp() override {
        StandinClientTest::SetUp();
        ReducedMotion::overrideForTests(true);
    }
    void TearDown() override {
        window.reset();
        // A phone opened in the pane streams: its session is closed before the next test, or the
        // process's end, rather than left under way.
        EXPECT_TRUE(waitUntil([&] { return streamSessions("POST") == streamSessions("DELETE"); }));
        // Its connection is retired in the background: let that end too.
        EXPECT_TRUE(waitUntil([&] { return state.webRtc().retiring() == 0 && state.webRtc().closing() == 0; }));
        drainEvents();
        Toast::dismiss();
        WindowFrame::setActions(std::nullopt);
        WindowFrame::setEnabled(false);
        ReducedMotion::overrideForTests(std::nullopt);
        StandinClientTest::TearDown();
    }

    // Stream sessions the shell asked for ("POST") or closed ("DELETE") so far.
    int streamSessions(const char* method) {
        int count = 0;
        for (const char* path : {"/v1/devices/*/sessions", "/v1/sessions/*", "/v1/sessions/*/ticket"}) {
            for (const QJsonObject& request : standin().sent(QString::fromLatin1(method), QString::fromLatin1(path)))
                count += request[QStringLiteral("status")].toInt() < 300;
        }
        return count;
    }

    void signIn() {
        ASSERT_FALSE(run(state.signInArea().signIn(QStringLiteral("demo@orvane.example"), QStringLiteral("demo-password"))));
        ASSERT_TRUE(waitUntil([&] { return state.devicesLoaded() && state.phones().deviceOrNull("ph-1001"); }));
    }

    AppShell& open(int tab = 0, QSize size = QSize(1360, 900)) {
        window = std::make_unique<QWidget>();
        new AppScope(state, window.get());
        root = new Navigator(nullptr, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        shell = new AppShell(tab);
        root->push(shell);
        window->resize(size);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        drainEvents();
        return *shell;
    }

    void resize(int width, int height) {
        window->resize(width, height);
        QCoreApplication::processEvents();
    }

    // A real key press at the focused widget, as the keyboard delivers it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        drainEvents();
    }

    QWidget* named(const QString& name) const { return findNamed(*window, name); }
    QString toastText() const {
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }

    DrivenLifeCycle life;
    TempAppData appData;
    RozorOdiveApi api;
    AppState state{api};
    std::unique_ptr<QWidget> window;
    Navigator* root = nullptr;
    AppShell* shell = nullptr;
};

}  // namespace test
