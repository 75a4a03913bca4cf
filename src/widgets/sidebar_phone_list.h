#pragma once

#include "models/rozor_odive.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

// The one short text a sidebar row shows after the phone's name, with its colour: "Opening…"
// while its window starts, the set-up words while it is being set up, else the time left.
struct SidebarRowNote {
    QString text;
    QColor color;
};
std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening);

// The phones the sidebar lists, keyed by phone id: the account's phones in the application
// state's order, narrowed by the phone search. A change of the state updates only the rows
// whose look changed; the rows are rebuilt only when the set or order of shown phones changes.
class SidebarPhoneModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Whether the search `query` (trimmed and lower-cased) finds `phone`: its name, its device
    // code (the region code in capitals when it has none) or its plan's name holds the query.
    static bool matches(const RozorOdive& phone, const QString& query);

    void setPhones(const QList<RozorOdive>& phones);
    // The search text as typed; one of blanks only, like an empty one, shows every phone.
    void setSearch(const QString& text);
    void setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                  const QSet<QString>& opening);

    int total() const { return int(all_.size()); }
    const RozorOdive& phoneAt(int row) const { return all_[size_t(shown_[size_t(row)])].phone; }
    QString idAt(int row) const { return phoneAt(row).id; }
    int rowOf(const QString& id) const;
    bool isSelected(int row) const { return selectedId_ && *selectedId_ == idAt(row); }
    // The row of the selected phone, -1 when it is not shown.
    int selectedRow() const { return selectedId_ ? rowOf(*selectedId_) : -1; }
    bool inWindow(int row) const { return inWindows_.contains(idAt(row)); }
    bool isOpening(int row) const { return opening_.contains(idAt(row)); }
    // What a screen reader calls a row: the name, the status and whether it is in a window.
    QString spokenAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // Rows were rebuilt: for a new search (`searched`), or for a changed set of phones. The
    // view restores its current row and, unless searched, its scroll position.
    void rowsRebuilt(bool searched);

private:
    struct Entry {
        RozorOdive phone;
        QString nameKey;
        QString codeKey;
        QString planKey;
    };
    static Entry entryOf(const RozorOdive& phone);
    static bool sameLook(const RozorOdive& a, const RozorOdive& b);
    bool entryMatches(const Entry& entry) const;
    // Shows the phones the query finds; rebuilds the rows only when that changed.
    void refilter(bool searched);
    void changedRow(const QString& id);

    std::vector<Entry> all_;
    std::vector<int> shown_;      // indexes into all_, in order
    std::vector<int> rowOfAll_;   // row of each of all_, -1 when not shown
    QHash<QString, int> indexOf_; // id to index into all_
    QString query_;
    std::optional<QString> selectedId_;
    QSet<QString> inWindows_;
    QSet<QString> opening_;
};

// The painted list of the sidebar's phone rows: one widget whatever the number of phones. A
// click or Enter or Space opens the row's phone, a right click (or the menu key) asks for its
// menu; Up and Down move between rows. The phone shown in the pane is the selected row.
class SidebarPhoneList final : public QListView {
    Q_OBJECT
public:
    static constexpr int endSpace = 12;   // free at the end of the list

    explicit SidebarPhoneList(SidebarPhoneModel* model, QWidget* parent = nullptr);

    std::function<void(const QString& id)> onOpen;
    std::function<void(const QString& id, QPoint windowPosition)> onMenu;

    SidebarPhoneModel* phoneModel() const { return model_; }
    int pressedRow() const { return pressedRow_; }
    qreal turnAngle() const;
    bool focusRingShown() const { return ringShown_ && hasFocus(); }
    // The rows' height at the current text scale.
    static int rowHeight();
    // The row's box inside the view, without the row's outer margin.
    static QRectF rowBox(const QRect& itemRect);

    // Follows the model's selected phone (after rows were rebuilt or the marks moved).
    void syncSelection();
    // Starts or stops the turning of the rows in view whose marks turn.
    void refreshTurning();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void open(int row);
    void askMenu(int row, QPoint viewportPosition);
    void setPressedRow(int row);
    void repaintTurning();

    SidebarPhoneModel* model_;
    QVariantAnimation* turn_;
    int pressedRow_ = -1;
    bool ringShown_ = false;
    // Kept across a rebuild of the rows: the current phone and the scroll position.
    QString currentBefore_;
    int scrollBefore_ = 0;
};
