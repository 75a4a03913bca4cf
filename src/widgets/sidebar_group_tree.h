#pragma once

#include "models/rozor_odive.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AppIcon;
class QLineEdit;
class QVBoxLayout;
class SidebarPhoneList;
class StyledText;
class Tween;

// The field that renames a group in its sidebar row. It ends exactly once: Enter gives its
// text, Escape gives none (and stays its own, not the window's), losing the focus gives its
// text, and so does being destroyed before it ended, once it had the focus or an edit; untouched,
// it ends with none.
class GroupNameField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRunes = 40;
    using Finish = std::function<void(std::optional<QString> name)>;

    GroupNameField(const QString& name, Finish onFinish, QWidget* parent = nullptr);
    ~GroupNameField() override;

    QLineEdit* editor() const { return editor_; }
    bool isFinished() const { return finished_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(std::optional<QString> name);

    QLineEdit* editor_;
    Finish onFinish_;
    bool finished_ = false;
    bool engaged_ = false;   // had the focus or an edit
};

// One row of the group tree: the fold chevron, the group's folder (or the phone of the
// pseudo group), its name or the name field, and its phone count.
class SidebarGroup final : public PressScale {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;

    struct Face {
        QString id;
        QString name;
        std::optional<QColor> color;
        bool naming = false;
        bool selected = false;
        int count = 0;
        bool unfolded = false;
        bool loose = false;
        bool operator==(const Face&) const = default;
    };

    explicit SidebarGroup(QWidget* parent = nullptr);

    void setFace(const Face& face);
    const Face& face() const { return face_; }
    PressScale* chevron() const { return chevron_; }
    GroupNameField* nameField() const { return field_; }
    bool isDropHovered() const { return dropHover_; }
    void setDropHover(bool on);
    // The icon's colour as drawn: the group's, else accent when selected, else textSecondary.
    QColor iconColor() const;

    std::function<void()> onToggleFold;
    std::function<void()> onTap;
    std::function<void(QPoint globalPosition)> onMenu;
    GroupNameField::Finish onNamed;

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    void refreshActions();

    Face face_;
    bool built_ = false;
    bool dropHover_ = false;
    PressScale* chevron_;
    AppIcon* icon_;
    StyledText* name_;
    StyledText* count_;
    QPointer<GroupNameField> field_;
    QWidget* nameBox_;
    Tween* ground_;   // 0 none … 1 the selected or drop-hover ground
    Tween* dropEdge_; // 0 none … 1 the drop-hover outline
    Tween* hover_;
    Tween* turn_;     // 0 pointing right … 1 pointing down
};

// The sidebar's list area while the phone search is empty: the groups with, under each unfolded
// one, its phones; then "All phones" with a hint and "New group" for an account without groups,
// or "Not in a group" while some phones are in none. Rows are updated in place.
class SidebarGroupTree final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int phoneIndent = 18;
    static constexpr std::chrono::milliseconds doubleTap{450};

    explicit SidebarGroupTree(QWidget* parent = nullptr);
    ~SidebarGroupTree() override;

    std::function<void(const QString& groupId)> onOpenGroup;
    std::function<void(const QString& phoneId)> onOpenPhone;
    std::function<void(const QString& phoneId, QPoint windowPosition)> onPhoneMenu;

    // The phones' marks, as the flat list has them.
    void setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows, const QSet<QString>& opening);
    void setOpenGroup(const std::optional<QString>& groupId);
    // Reads the groups and phones from the state above and updates the rows.
    void rebuild();
    // The records of listed phones changed, none came or went: their rows take them in place.
    void updatePhones(const QList<const RozorOdive*>& phones);

    SidebarGroup* group(const QString& id) const { return rows_.value(id); }
    QList<SidebarGroup*> groupRows() const;
    // The phone rows under a group, when it is unfolded.
    SidebarPhoneList* phonesOf(const QString& id) const;
    const QSet<QString>& unfolded() const { return unfolded_; }
    QWidget* hint() const { return hint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        SidebarGroup::Face face;
        QString foldKey;
        QList<RozorOdive> phones;
    };
    QList<Entry> entries() const;
    void tapped(const QString& id, const QString& foldKey);
    void toggle(const QString& foldKey);
    void named(const QString& id, std::optional<QString> name);
    void namingChanged();
    SidebarPhoneList* blockFor(const QString& id);
    void orderTabs();

    QWidget* column_;
    QVBoxLayout* layout_;
    QHash<QString, SidebarGroup*> rows_;
    QHash<QString, QWidget*> blocks_;   // the indented phone rows of a group
    QWidget* hint_;
    QWidget* hintButton_;
    QSet<QString> unfolded_{QStringLiteral("_all")};
    std::optional<std::pair<QString, qint64>> lastTap_;   // group id, time in ms
    std::optional<QString> openGroup_;
    std::optional<QString> selectedPhone_;
    QSet<QString> inWindows_;
    QSet<QString> opening_;
    bool attached_ = false;
    bool closing_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
