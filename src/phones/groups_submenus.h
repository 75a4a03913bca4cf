#pragma once

#include "theme/color_ref.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppCheckbox;
class QScrollArea;
class QVBoxLayout;
class StatusDot;
class StyledText;
class ToolbarSearch;

// One row of a submenu list: a check box (ticked, partly ticked or empty), an optional status
// dot, the label and an optional trailing count. The whole row is one pressable.
class TickRow final : public PressScale {
    Q_OBJECT
public:
    struct Face {
        QString key;   // which row it is, so rows are updated in place
        QString label;
        bool ticked = false;
        bool partial = false;
        QString count;
        std::optional<ColorRef> dot;
        std::function<void()> tap;
    };

    explicit TickRow(const Face& face, QWidget* parent = nullptr);
    void setFace(const Face& face);
    const Face& face() const { return face_; }
    bool ticked() const { return face_.ticked; }
    bool partial() const { return face_.partial; }
    AccessibleNode accessibleNode() const override;

private:
    Face face_;
    AppCheckbox* box_;
    StatusDot* dot_;
    StyledText* label_;
    StyledText* count_;
};

// A submenu with a search field over its rows: the rows for the trimmed, lower-cased search
// text in a list at most 300 high, or the empty text, then, when there is one, a divider and
// the footer for the trimmed text as typed. It rebuilds on every change of the application
// state and of the search, keeping the rows that stay in place, and stays open after a tap.
class SearchableSubmenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int listMaxHeight = 300;

    struct Footer {
        std::function<QString(const QString& typed)> label;
        QString semanticLabel;
        std::function<void(const QString& typed)> tap;
    };
    using Rows = std::function<QList<TickRow::Face>(const QString& query)>;

    SearchableSubmenu(QString hint, Rows rows, std::function<QString()> emptyText,
                      std::optional<Footer> footer = std::nullopt, QWidget* parent = nullptr);

    ToolbarSearch* search() const { return search_; }
    QString typed() const;
    QList<TickRow*> rows() const;
    TickRow* row(const QString& key) const { return rows_.value(key); }
    StyledText* emptyLine() const { return empty_; }
    PressScale* footer() const { return footer_; }
    QString footerText() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    // The rows, the empty line and the footer for the state and the search as they are now.
    void rebuild();

private:
    Rows rowsOf_;
    std::function<QString()> emptyText_;
    std::optional<Footer> footerSpec_;
    ToolbarSearch* search_;
    QString text_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QHash<QString, TickRow*> rows_;
    StyledText* empty_;
    PressScale* footer_ = nullptr;
    StyledText* footerLabel_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Puts phones into groups or takes them out: one row per group, ticked when it holds all of
// them, partly when some; its footer makes a new group of them, named as typed.
class GroupsSubmenu final : public SearchableSubmenu {
    Q_OBJECT
public:
    // `origin` is the view the menu was opened from: a new group is made from it.
    GroupsSubmenu(QStringList phoneIds, QWidget* origin, QWidget* parent = nullptr);

private:
    QStringList ids_;
    QPointer<QWidget> origin_;
};

// The phones of one group: every phone of the account, ticked when in the group.
class PhonesSubmenu final : public SearchableSubmenu {
    Q_OBJECT
public:
    explicit PhonesSubmenu(QString groupId, QWidget* parent = nullptr);
};

// The colour of one group: "No colour" and the eight colours as round swatches.
class GroupColorSubmenu final : public QWidget {
    Q_OBJECT
public:
    static constexpr int swatchSize = 26;
    static constexpr int swatchGap = 10;
    static constexpr int wrapWidth = 170;

    explicit GroupColorSubmenu(QString groupId, QWidget* parent = nullptr);
    QList<PressScale*> swatches() const { return swatches_; }
    // The key shown as chosen; none for "No colour".
    std::optional<QString> chosen() const { return chosen_; }
    QSize sizeHint() const override;

private:
    void refresh();

    QString groupId_;
    std::optional<QString> chosen_;
    QList<PressScale*> swatches_;
};
