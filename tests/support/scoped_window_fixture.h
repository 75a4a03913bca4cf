#pragma once

#include "api/rozorodive_api.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/test_clock.h"

#include <QVBoxLayout>
#include <QWidget>

namespace test {

// A window whose content stands in a margin-free column under the state's scope, the service
// being the stand-in and time the test clock.
class ScopedWindowTest : public StandinClientTest {
protected:
    void SetUp() override {
        StandinClientTest::SetUp();
        new AppScope(state, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    TestClock clock;
    LoopTurnAtEnd turn;   // the state's last coroutines end before the next test
    RozorOdiveApi api;
    AppState state{api};
    QWidget window;
};

}  // namespace test
