#pragma once

#include "theme/content_column.h"
#include "util/lifetime.h"

#include <QWidget>

class KeyedSlot;
class PullToRefresh;
class WalletActivityList;

// The whole wallet activity the state holds, under "Activity" · "Your wallet". Pulling the list
// reloads it; a failed reload leaves the rows as they were.
class WalletActivityScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal columnWidth = pageColumnWidth;   // the page keeps to a column on a wide window

    explicit WalletActivityScreen(QWidget* parent = nullptr);

    WalletActivityList* list() const { return list_; }
    PullToRefresh* pull() const { return pull_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    KeyedSlot* slot_;   // made again when the rows or the receipts they open change
    WalletActivityList* list_ = nullptr;
    PullToRefresh* pull_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
