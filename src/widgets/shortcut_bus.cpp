#include "widgets/shortcut_bus.h"

#include "util/build_phase.h"

#include <algorithm>

namespace {

// Later entries replace earlier ones of the same combination, in the earlier one's place.
void merge(ShortcutBindings& into, const ShortcutBindings& from) {
    for (const auto& binding : from) {
        const auto key = ShortcutBus::normalised(binding.activator);
        auto same = std::find_if(into.begin(), into.end(), [&](const ShortcutBinding& b) { return b.activator == key; });
        if (same != into.end())
            same->action = binding.action;
        else
            into.append({key, binding.action});
    }
}

}  // namespace

ShortcutBus& ShortcutBus::instance() {
    static ShortcutBus bus;
    return bus;
}

QKeyCombination ShortcutBus::normalised(QKeyCombination combination) {
    constexpr Qt::KeyboardModifiers kept = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & kept;
    Qt::Key key = combination.key();
    // Qt delivers Shift+Tab as Backtab, so Ctrl+Shift+Tab would never equal its binding.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    // Where "/" or "," sits on a shifted key, Qt reports Shift held: both forms are one key.
    if (key == Qt::Key_Slash || key == Qt::Key_Comma) modifiers &= ~Qt::ShiftModifier;
    return QKeyCombination(modifiers, key);
}

void ShortcutBus::publish(const QObject* owner, ShortcutBindings bindings) {
    ShortcutBindings own;
    merge(own, bindings);
    auto found = std::find_if(owners_.begin(), owners_.end(), [&](const auto& entry) { return entry.first == owner; });
    if (found != owners_.end())
        found->second = std::move(own);
    else
        owners_.emplace_back(owner, std::move(own));
    bump();
}

void ShortcutBus::withdraw(const QObject* owner) {
    auto found = std::find_if(owners_.begin(), owners_.end(), [&](const auto& entry) { return entry.first == owner; });
    if (found == owners_.end()) return;
    owners_.erase(found);
    bump();
}

bool ShortcutBus::contains(const QObject* owner) const {
    return std::any_of(owners_.begin(), owners_.end(), [&](const auto& entry) { return entry.first == owner; });
}

ShortcutBindings ShortcutBus::bindings() const {
    ShortcutBindings all;
    for (const auto& entry : owners_) merge(all, entry.second);
    return all;
}

std::function<void()> ShortcutBus::actionFor(QKeyCombination combination) const {
    const auto key = normalised(combination);
    std::function<void()> found;
    for (const auto& entry : owners_)
        for (const auto& binding : entry.second)
            if (binding.activator == key) found = binding.action;
    return found;
}

void ShortcutBus::bump() {
    BuildPhase::runOrDefer(this, [this] {
        ++revision_;
        emit revisionChanged(revision_);
    });
}
