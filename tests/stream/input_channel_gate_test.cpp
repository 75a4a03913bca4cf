#include "stream/input_channel_gate.h"
#include "stream/stream_input.h"

#include <gtest/gtest.h>

namespace {

struct Step {
    const char* what;
    QJsonObject message;
    bool open;
    bool admitted;
};

void play(InputChannelGate& gate, std::initializer_list<Step> steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(gate.admit(step.message, step.open), step.admitted);
    }
}

TEST(InputChannelGate, AStrokeWhoseDownWasRefusedIsWithheldToItsEnd) {
    InputChannelGate gate;
    play(gate, {
        {"down while connecting", StreamInput::touchDown({}, 0.1, 0.1, 1).body(), false, false},
        {"move after open", StreamInput::touchMove({}, 0.2, 0.2, 2).body(), true, false},
        {"up after open", StreamInput::touchUp({}, 0.2, 0.2, 3).body(), true, false},
        {"next down", StreamInput::touchDown({}, 0.3, 0.3, 4).body(), true, true},
        {"its move", StreamInput::touchMove({}, 0.3, 0.4, 5).body(), true, true},
        {"its up", StreamInput::touchUp({}, 0.3, 0.4, 6).body(), true, true},
    });
}

TEST(InputChannelGate, ABlockedPointerLeavesTheOtherPointersAlone) {
    InputChannelGate gate;
    play(gate, {
        {"pointer 1 down while closed", StreamInput::touchDown(1, 0.1, 0.1, 1).body(), false, false},
        {"pointer 2 down once open", StreamInput::touchDown(2, 0.5, 0.5, 2).body(), true, true},
        {"pointer 1 move", StreamInput::touchMove(1, 0.2, 0.2, 3).body(), true, false},
        {"pointer 2 move", StreamInput::touchMove(2, 0.6, 0.6, 3).body(), true, true},
        {"single-touch move", StreamInput::touchMove({}, 0.6, 0.6, 3).body(), true, true},
        {"pointer 1 up", StreamInput::touchUp(1, 0.2, 0.2, 4).body(), true, false},
        {"pointer 2 up", StreamInput::touchUp(2, 0.6, 0.6, 4).body(), true, true},
        {"pointer 1 up again", StreamInput::touchUp(1, 0.2, 0.2, 5).body(), true, true},
    });
}

TEST(InputChannelGate, OtherMessagesPassExactlyWhenOpenAndBlockNothing) {
    InputChannelGate gate;
    play(gate, {
        {"key while closed", StreamInput::key("back").body(), false, false},
        {"text while open", StreamInput::text("hi").body(), true, true},
        {"move while closed", StreamInput::touchMove({}, 0.1, 0.1, 1).body(), false, false},
        {"move once open", StreamInput::touchMove({}, 0.1, 0.1, 2).body(), true, true},
    });
}

}  // namespace
