#pragma once

#include <QKeyCombination>
#include <QSet>
#include <QStringList>

#include <optional>

// The phones chosen in the phones pane and choosing mode: what a click, a Ctrl or Meta click, a
// Shift click, a right click and the grid's keys do to them. Chosen ids keep the order they
// were added in and stay chosen while a filter hides them.
class PhoneChoice {
public:
    // What the pane does after a click on a tile.
    enum class Click {
        toggled,     // the phone went in or out of the choice
        ranged,      // the choice is now the range from the anchor
        unchanged,   // a Shift click whose anchor is hidden
        open,        // a plain click: open the phone
    };
    // Which menu a right click on a tile opens.
    enum class Menu { several, one };

    const QStringList& chosen() const { return chosen_; }
    bool isChosen(const QString& id) const { return lookup_.contains(id); }
    int count() const { return int(chosen_.size()); }
    bool choosing() const { return choosing_; }
    const std::optional<QString>& anchor() const { return anchor_; }
    // Choosing mode is on, or something is chosen.
    bool selectionMode() const { return choosing_ || !chosen_.isEmpty(); }

    void startChoosing() { choosing_ = true; }
    // Ends choosing mode and empties the choice; the anchor stays.
    void stopChoosing();
    // Empties the choice; choosing mode stays.
    void clear();
    void replace(const QStringList& ids);

    // A click on the tile of `id`; `visible` are the phones shown, in order.
    Click click(const QString& id, const QStringList& visible, Qt::KeyboardModifiers modifiers);
    // A right click on the tile of `id`: the menu of the several chosen phones when it is one
    // of them, else that phone's own menu after the choice was emptied.
    Menu secondaryClick(const QString& id);
    // A key pressed while the grid has focus, `visible` computed now; whether it was handled.
    bool key(QKeyCombination key, const QStringList& visible);

    // Ctrl on Windows and Linux, and Meta, which the platform may report instead.
    static bool commandHeld(Qt::KeyboardModifiers modifiers) {
        return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    }

private:
    void toggle(const QString& id);

    QStringList chosen_;
    QSet<QString> lookup_;
    bool choosing_ = false;
    std::optional<QString> anchor_;
};
