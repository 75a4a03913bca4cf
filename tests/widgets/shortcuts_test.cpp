#include "widgets/app_shortcuts.h"

#include "util/build_phase.h"
#include "widgets/global_shortcuts.h"
#include "widgets/shortcut_bus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

ShortcutBindings one(QKeyCombination key, std::function<void()> action) { return {{key, std::move(action)}}; }

void press(QWidget* target, QKeyCombination key, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key.key(), key.keyboardModifiers(), QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST(ShortcutBus, KeepsOwnersInOrderAndCountsOnlyRealChanges) {
    auto& bus = ShortcutBus::instance();
    QObject first, second, stranger;
    const int start = bus.revision();
    QStringList ran;
    const auto key = GlobalShortcuts::control(Qt::Key_K);
    bus.publish(&first, one(key, [&] { ran << "first"; }));
    bus.publish(&second, one(key, [&] { ran << "second"; }));
    EXPECT_EQ(bus.revision(), start + 2);
    bus.actionFor(key)();
    EXPECT_EQ(ran, QStringList{"second"});   // the later owner wins

    // Publishing again keeps the first place; a fresh map replaces the old one.
    bus.publish(&first, one(key, [&] { ran << "first again"; }));
    bus.actionFor(key)();
    EXPECT_EQ(ran.last(), "second");
    EXPECT_EQ(bus.revision(), start + 3);

    bus.withdraw(&stranger);
    EXPECT_EQ(bus.revision(), start + 3);
    bus.withdraw(&second);
    bus.withdraw(&first);
    EXPECT_EQ(bus.revision(), start + 5);
    EXPECT_FALSE(bus.actionFor(key));
}

TEST(ShortcutBus, AChangeDuringARebuildIsCountedAfterIt) {
    auto& bus = ShortcutBus::instance();
    QObject owner;
    const int start = bus.revision();
    {
        BuildPhase::Scope building;
        bus.publish(&owner, one(GlobalShortcuts::control(Qt::Key_J), [] {}));
        EXPECT_EQ(bus.revision(), start);
        EXPECT_TRUE(bus.contains(&owner));   // stored at once, announced later
    }
    EXPECT_EQ(bus.revision(), start);
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.revision(), start + 1);
    bus.withdraw(&owner);
}

TEST(GlobalShortcuts, AnEmptyMapWithdrawsAndDisposalStopsTheBindings) {
    auto& bus = ShortcutBus::instance();
    int shell = 0, phones = 0;
    QWidget window;
    auto* edit = new QLineEdit;
    auto* shellShortcuts = new GlobalShortcuts(one(GlobalShortcuts::control(Qt::Key_Tab), [&] { ++shell; }), edit);
    auto* phonesShortcuts =
        new GlobalShortcuts(one(GlobalShortcuts::control(Qt::Key_F), [&] { ++phones; }), new QWidget);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(shellShortcuts);
    layout->addWidget(phonesShortcuts);
    // The root view's root and, inside it, the shell's.
    auto* inner = new AppShortcuts(column);
    auto* outer = new AppShortcuts(inner);
    (new QVBoxLayout(&window))->addWidget(outer);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_EQ(window.focusWidget(), edit);

    press(edit, GlobalShortcuts::control(Qt::Key_Tab));
    EXPECT_EQ(shell, 1);   // bound at both roots, it still fires once
    press(edit, GlobalShortcuts::control(Qt::Key_Tab), true);
    EXPECT_EQ(shell, 2);   // a held key repeats
    press(edit, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab));
    EXPECT_EQ(shell, 2);   // Shift makes another combination

    phonesShortcuts->setBindings({});
    EXPECT_FALSE(bus.contains(phonesShortcuts));
    press(edit, GlobalShortcuts::control(Qt::Key_F));
    EXPECT_EQ(phones, 0);

    phonesShortcuts->setBindings(one(GlobalShortcuts::control(Qt::Key_F), [&] { ++phones; }));
    delete shellShortcuts;   // the shell goes; the edit with it
    auto* stay = new QLineEdit(column);
    stay->show();
    stay->setFocus();
    press(stay, GlobalShortcuts::control(Qt::Key_Tab));
    EXPECT_EQ(shell, 2);
    press(stay, GlobalShortcuts::control(Qt::Key_F));
    EXPECT_EQ(phones, 1);
    EXPECT_EQ(GlobalShortcuts::reservedLabel(), QStringLiteral("Ctrl"));
    EXPECT_EQ(GlobalShortcuts::reserved(Qt::Key_K), QKeyCombination(Qt::ControlModifier, Qt::Key_K));
}

TEST(AppShortcuts, AnOwnerStopsAtItsWithdrawalAndANewOneStartsAfterTheFrame) {
    auto& bus = ShortcutBus::instance();
    int old = 0, fresh = 0;
    QWidget window;
    auto* edit = new QLineEdit;
    (new QVBoxLayout(&window))->addWidget(new AppShortcuts(edit));
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_EQ(window.focusWidget(), edit);
    const auto oldKey = GlobalShortcuts::control(Qt::Key_O);
    const auto freshKey = GlobalShortcuts::control(Qt::Key_P);
    auto owner = std::make_unique<QObject>();
    bus.publish(owner.get(), one(oldKey, [&] { ++old; }));
    press(edit, oldKey);
    ASSERT_EQ(old, 1);

    QObject newcomer;
    {
        BuildPhase::Scope building;   // the owner goes while views rebuild
        bus.withdraw(owner.get());
        owner.reset();
        bus.publish(&newcomer, one(freshKey, [&] { ++fresh; }));
    }
    press(edit, oldKey);
    EXPECT_EQ(old, 1);     // the root's copy still lists it, but it no longer runs
    press(edit, freshKey);
    EXPECT_EQ(fresh, 0);   // active from the frame after its publication
    QCoreApplication::processEvents();
    press(edit, oldKey);
    press(edit, freshKey);
    EXPECT_EQ(old, 1);
    EXPECT_EQ(fresh, 1);
    bus.withdraw(&newcomer);
}

TEST(ShortcutBus, NormalisesBacktabAndTheShiftOfSlashAndComma) {
    struct Case {
        QKeyCombination pressed;
        QKeyCombination bound;
    };
    const Case cases[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab), GlobalShortcuts::control(Qt::Key_Tab, true)},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Backtab), GlobalShortcuts::control(Qt::Key_Tab, true)},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Slash), GlobalShortcuts::control(Qt::Key_Slash)},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Comma), GlobalShortcuts::control(Qt::Key_Comma)},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1), GlobalShortcuts::control(Qt::Key_1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed.toCombined());
        EXPECT_EQ(ShortcutBus::normalised(c.pressed), c.bound);
    }
    // Ctrl+Tab stays apart from Ctrl+Shift+Tab.
    EXPECT_NE(ShortcutBus::normalised(GlobalShortcuts::control(Qt::Key_Tab)), GlobalShortcuts::control(Qt::Key_Tab, true));
}
