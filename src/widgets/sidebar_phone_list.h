#pragma once

#include "models/rozor_odive.h"
#include "state/phone_query.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

class ClockTimer;
class DeviceDragTracker;
class QVariantAnimation;
class Tween;

// The one short text a sidebar row shows after the phone's name, with its colour: "Opening…"
// while its window starts, the set-up words while it is being set up, else the time left.
struct SidebarRowNote {
    QString text;
    QColor color;
};
std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening);
// The same at `now`: reading the clock costs, so a pass over many rows reads it once.
std::optional<SidebarRowNote> sidebarRowNote(const RozorOdive& phone, bool opening, const QDateTime& now);

// The phones the sidebar lists, keyed by phone id: the account's phones in the application
// state's order, narrowed by the phone search. A change of the state updates only the rows
// whose look changed; phones come and go as inserted and removed rows, so the rows that stay
// keep their hover, press and keyboard place. Only a new search rebuilds the rows.
class SidebarPhoneModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setPhones(const QList<RozorOdive>& phones);
    // Takes these records in place of the ones held, the list itself staying as it is; a phone
    // the model does not hold is passed over.
    void updatePhones(const QList<const RozorOdive*>& phones);
    // The search text as typed; one of blanks only, like an empty one, shows every phone.
    void setSearch(const QString& text);
    void setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                  const QSet<QString>& opening);

    int total() const { return int(order_.size()); }
    const RozorOdive& phoneAt(int row) const;
    QString idAt(int row) const { return shown_[size_t(row)]; }
    int rowOf(const QString& id) const;
    const std::optional<QString>& selectedId() const { return selectedId_; }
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
    // A new search, its rows rebuilt unless they are the same: the view shows them from their top.
    void searched();
    // After every handing of the phones: what the rows say about the time left may have
    // moved on even where the records did not change.
    void phonesSet();
    // The selected phone changed (from `before`).
    void selectionMoved(const std::optional<QString>& before);

private:
    struct Entry {
        RozorOdive phone;
        QStringList keys;   // what the search reads, lower-cased once
    };
    static Entry entryOf(const RozorOdive& phone);
    static bool sameLook(const RozorOdive& a, const RozorOdive& b);
    bool entryMatches(const Entry& entry) const { return query_.matchesKeys(entry.keys); }
    std::vector<QString> wantedRows() const;
    // Shows `wanted` in place of the rows shown: removes, moves and inserts rows, telling the
    // views before each change.
    void showRows(std::vector<QString> wanted);
    void changedRow(const QString& id);

    QHash<QString, Entry> entries_;   // every phone by id
    std::vector<QString> order_;      // the ids in the state's order
    std::vector<QString> shown_;      // the ids of the rows, in order
    mutable QHash<QString, int> rowOf_;   // built on demand after the rows change
    mutable bool rowsChanged_ = true;
    PhoneQuery query_{QString(), PhoneQuery::sidebar};
    std::optional<QString> selectedId_;
    QSet<QString> inWindows_;
    QSet<QString> opening_;
};

// The painted list of the sidebar's phone rows: one widget whatever the number of phones. A
// click or Enter or Space opens the row's phone, a right click (or the menu key) asks for its
// menu; Up and Down move between rows, and Tab and Shift+Tab step through the rows in view
// before leaving the list. The phone shown in the pane is the selected row.
class SidebarPhoneList final : public QListView {
    Q_OBJECT
public:
    static constexpr int endSpace = 12;   // free after the last row, scrolled with the rows
    // How often the rows in view check whether their time left reads differently now.
    static constexpr std::chrono::seconds timeLeftCheck{30};

    explicit SidebarPhoneList(SidebarPhoneModel* model, QWidget* parent = nullptr);
    ~SidebarPhoneList() override;

    std::function<void(const QString& id)> onOpen;
    std::function<void(const QString& id, QPoint windowPosition)> onMenu;

    SidebarPhoneModel* phoneModel() const { return model_; }
    int pressedRow() const { return pressed_.isValid() ? pressed_.row() : -1; }
    qreal turnAngle() const;
    bool focusRingShown() const { return ringShown_ && hasFocus(); }
    // How far the selected ground of the phone `id` is shown, 0 to 1 (it fades in and out).
    qreal selectedLook(const QString& id) const;
    // The rows' height at the current text scale.
    static int rowHeight();
    // The row's box inside the view, without the row's outer margin.
    static QRectF rowBox(const QRect& itemRect);
    // The rows wholly or partly in view, first and last; -1 for both when none is.
    std::pair<int, int> rowsInView() const;

    // Follows the model's selected phone (after rows changed or the marks moved).
    void syncSelection();
    // Starts or stops the turning of the rows in view whose marks turn.
    void refreshTurning();
    // Repaints the rows in view whose trailing text no longer reads as drawn.
    void refreshNotes();
    // What a row's trailing text read when it was last drawn.
    void noteDrawn(const QString& id, const QString& text) const { drawnNotes_.insert(id, text); }
    // The time the rows of the paint under way are drawn at, read once per paint.
    const QDateTime& paintedAt() const { return paintedAt_; }

    // A block of a longer scrolled list (a group's phones in the group tree): as tall as its
    // rows, with no scroll bar and no free space of its own.
    void setEmbedded(bool embedded);
    bool isEmbedded() const { return embedded_; }
    // Rows drag their own phone, shown under `group`, onto phone groups; a drag never opens.
    void setDragSource(std::optional<QString> group);
    // The phone being dragged from this list, drawn faded; empty when none is.
    const QString& draggedId() const { return draggedId_; }
    DeviceDragTracker* dragTracker() const { return drag_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    bool focusNextPrevChild(bool next) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void open(int row);
    void askMenu(int row, QPoint viewportPosition);
    void setPressed(const QModelIndex& index);
    void repaintTurning();
    void repaintPhone(const QString& id);
    void fadeSelection(const std::optional<QString>& before);
    void rowsMoved();

    SidebarPhoneModel* model_;
    QVariantAnimation* turn_;
    Tween* selectIn_;
    Tween* selectOut_;
    QString selectedShown_;   // the phone whose ground fades in
    QString selectedLeft_;    // the phone whose ground fades out
    std::unique_ptr<ClockTimer> noteTick_;
    mutable QHash<QString, QString> drawnNotes_;
    QDateTime paintedAt_;
    QPersistentModelIndex pressed_;   // follows its phone when rows come and go
    bool ringShown_ = false;
    // What the scroll bar was last set for.
    QSize laidOutContents_;
    QSize laidOutViewport_;
    // Kept across a new search: the current phone.
    QString currentBefore_;
    bool embedded_ = false;
    DeviceDragTracker* drag_ = nullptr;
    std::optional<QString> dragGroup_;
    QString pressedId_;   // the phone under the press a drag would carry
    QString draggedId_;
};
