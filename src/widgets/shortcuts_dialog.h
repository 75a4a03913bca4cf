#pragma once

#include "widgets/modal_route.h"

#include <QList>
#include <QString>
#include <QStringList>

class QScrollArea;
class ShortcutGroupsView;

// One line of the shortcuts list: its key caps and what they do.
struct ShortcutRow {
    QStringList keys;
    QString description;
};

struct ShortcutGroup {
    QString title;
    QList<ShortcutRow> rows;
};

// The fixed list of the main window's keys (phone false) or of a phone's (phone true). It
// describes what the shell and the phone viewer bind; it does not read the live bindings.
QList<ShortcutGroup> shortcutGroups(bool phone);

// The modal list of keyboard shortcuts: a card centred over the window, at most 900 wide (560
// for a phone), keeping 24 free around it unless the window is narrower than that plus 48;
// two columns of groups once its content is 720 wide.
class ShortcutsDialogRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{200};
    static constexpr qreal mainWidth = 900;
    static constexpr qreal phoneWidth = 560;
    static constexpr qreal margin = 24;
    static constexpr qreal maxHeightFactor = 0.86;
    static constexpr qreal twoColumnsFrom = 720;
    static constexpr int radius = 20;

    explicit ShortcutsDialogRoute(bool phone);

    QWidget* card() const { return card_; }
    int columns() const;

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override { return {card_}; }
    void paintEvent(QPaintEvent* event) override;

private:
    bool phone_;
    QWidget* card_;
    QWidget* header_;
    QScrollArea* scroll_;
    ShortcutGroupsView* groups_;
};

// Opens the list over the window of `context`; completes when it closes.
QCoro::Task<> showShortcutsDialog(QWidget* context, bool phone = false);
