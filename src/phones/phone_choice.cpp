/*
 * Keeps the chosen ids twice, as a list in the order they were added and as a set for quick
 * lookup. The methods that change the choice change both, so an id in one is also in the other.
 * Clicks and keys end in toggle, replace or clear.
 */
#include "phones/phone_choice.h"

void PhoneChoice::stopChoosing() {
    choosing_ = false;
    clear();
}

void PhoneChoice::clear() {
    chosen_.clear();
    lookup_.clear();
}

void PhoneChoice::replace(const QStringList& ids) {
    clear();
    for (const QString& id : ids)
        if (!lookup_.contains(id)) {
            chosen_ << id;
            lookup_.insert(id);
        }
}

void PhoneChoice::toggle(const QString& id) {
    if (lookup_.remove(id)) {
        chosen_.removeOne(id);
    } else {
        chosen_ << id;
        lookup_.insert(id);
    }
}

PhoneChoice::Click PhoneChoice::click(const QString& id, const QStringList& visible, Qt::KeyboardModifiers modifiers) {
    if (choosing_ || commandHeld(modifiers)) {
        toggle(id);
        anchor_ = id;
        return Click::toggled;
    }
    if (modifiers & Qt::ShiftModifier) {
        const qsizetype from = visible.indexOf(anchor_.value_or(id));
        const qsizetype to = visible.indexOf(id);
        if (from < 0 || to < 0) return Click::unchanged;
        // With phones A B C D shown, the anchor on D and a click on B, from is 3 and to is 1, so
        // mid(1, 3) chooses B, C and D. The anchor stays on D for the next range.
        replace(visible.mid(std::min(from, to), std::abs(to - from) + 1));
        return Click::ranged;
    }
    clear();
    return Click::open;
}

PhoneChoice::Menu PhoneChoice::secondaryClick(const QString& id) {
    if (chosen_.size() > 1 && lookup_.contains(id)) return Menu::several;
    clear();
    return Menu::one;
}

bool PhoneChoice::key(QKeyCombination key, const QStringList& visible) {
    if (key.key() == Qt::Key_Escape) {
        if (!selectionMode()) return false;   // someone further out may want it
        stopChoosing();
        return true;
    }
    if (key.key() == Qt::Key_A && commandHeld(key.keyboardModifiers())) {
        replace(visible);
        return true;
    }
    return false;
}
