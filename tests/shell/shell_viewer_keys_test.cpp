#include "shell_fixture.h"

#include "state/preferences_area.h"
#include "viewer/device_stage.h"
#include "viewer/viewer_screen.h"
#include "widgets/shortcuts_dialog.h"

#include "stream/stream_input.h"
#include "../viewer/viewer_screen_probe.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>

namespace {

using test::run;
using test::waitUntil;

// A phone in the shell's pane: the phone's keys are the phone's, the rest stay the window's.
class ShellViewerKeys : public test::ShellTest {
protected:
    ViewerScreen* openPhone() {
        signIn();
        // The getting-started tour would take the keys; these tests start past it.
        run(state.preferences().markViewerTourSeen());
        open(ShellTab::devices);
        run(shell->openPhone(QStringLiteral("ph-1001")));
        ViewerScreen* viewer = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            viewer = window->findChild<ViewerScreen*>();
            return viewer && viewer->hasFocus();
        }));
        // What is under test is where the keys go: what the test phone gets tells.
        EXPECT_TRUE(waitUntil([&] { return viewer && viewer->pictureShown(); }, streamBudget));
        return viewer;
    }
    // The keys and texts the test phone got on its input channel, as "type key-or-text" lines.
    static QStringList phoneInputs() {
        QStringList lines;
        for (const QJsonValue& text : standin().control("gateway/inputs", std::nullopt).value("inputs").toArray()) {
            const QJsonObject body = QJsonDocument::fromJson(text.toString().toUtf8()).object();
            const QString type = body.value("type").toString();
            lines.append((type + u' ' + body.value(type == u"text" ? "text" : "key").toString()).trimmed());
        }
        return lines;
    }
    // All the phone got before a last key: input arrives in order, so once that key is there,
    // everything sent before it is too.
    QStringList keysSent(ViewerScreen& viewer) {
        const QString last = QStringLiteral("key last");
        ViewerScreenProbe(viewer).send(StreamInput::key(last.mid(4)));
        QStringList lines;
        EXPECT_TRUE(waitUntil([&] {
            lines = phoneInputs();
            return lines.contains(last);
        })) << lines.join(", ").toStdString();
        lines.removeAll(last);
        return lines;
    }

    static constexpr std::chrono::seconds streamBudget{30};
};

TEST_F(ShellViewerKeys, CtrlTabBothWaysGoesToThePhoneAndTheSectionStays) {
    ViewerScreen* viewer = openPhone();
    ASSERT_TRUE(viewer);
    key(Qt::Key_Tab, Qt::ControlModifier);
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(keysSent(*viewer), QStringList({"key 187", "key 187"}));
    EXPECT_EQ(shell->tab(), ShellTab::devices);
    EXPECT_TRUE(shell->shownPhone());
}

TEST_F(ShellViewerKeys, F1ShowsThePhonesShortcutsAndCtrlWStillClosesTheStage) {
    ASSERT_TRUE(openPhone());
    key(Qt::Key_F1);
    ShortcutsDialogRoute* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window->findChild<ShortcutsDialogRoute*>()) != nullptr; }));
    EXPECT_LE(dialog->card()->width(), ShortcutsDialogRoute::phoneWidth);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ShortcutsDialogRoute*>() == nullptr; }));
    // Escape belonged to the dialog: the phone's tray stays shut.
    EXPECT_FALSE(window->findChild<ViewerScreen*>()->trayOpen());

    ASSERT_TRUE(waitUntil([&] { return window->findChild<ViewerScreen*>()->hasFocus(); }));
    EXPECT_TRUE(keysSent(*window->findChild<ViewerScreen*>()).isEmpty());
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<DeviceStage*>(); }));
    // The stage closed its stream session: nothing it sent is still on its way.
    ASSERT_TRUE(waitUntil([&] { return streamSessions("POST") == streamSessions("DELETE"); }));
    EXPECT_EQ(phoneInputs(), QStringList({"key last"}));
}

}  // namespace
