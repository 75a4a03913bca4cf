#pragma once

#include "theme/dropdown_style.h"
#include "util/lifetime.h"
#include "widgets/app_menu_entry.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>

struct IconSpec;

// One value of a dropdown's menu. The menu answers an invalid value when it is dismissed, so
// the none entry must carry a valid value of its own: a choice holding nothing. Two choices
// are equal when their values are (two empty ones included).
struct DropdownChoice {
    QVariant value;   // invalid: the none entry

    friend bool operator==(const DropdownChoice& a, const DropdownChoice& b) {
        return a.value.isValid() == b.value.isValid() && (!a.value.isValid() || a.value == b.value);
    }
};
size_t qHash(const DropdownChoice& choice, size_t seed = 0) noexcept;
Q_DECLARE_METATYPE(DropdownChoice)

// A compact field showing the current choice of a filter or sort order; pressing it opens the
// app's menu under it with a heading, a none entry (which clears the filter) and every option,
// the current one marked. Picking an entry reports it, the current one included; the none
// entry reports an invalid value; dismissing the menu reports nothing.
class AppDropdown : public PressScale {
    Q_OBJECT
public:
    using LabelOf = std::function<QString(const QVariant&)>;
    using ChangeAction = std::function<void(const QVariant&)>;

    struct Options {
        QString label;           // the menu's heading, the accessible name, the text while nothing is chosen
        QVariant value;          // invalid: nothing chosen
        QList<QVariant> options;
        LabelOf labelOf;         // none: the value's own text
        ChangeAction onChanged;
        QString noneLabel;
        QString placeholder;     // shown instead of the label while nothing is chosen
        qreal height = 28;
    };

    explicit AppDropdown(Options options, QWidget* parent = nullptr,
                         const style::Dropdown& st = style::Dropdown::standard());

    QString label() const { return options_.label; }
    QVariant value() const { return options_.value; }
    QList<QVariant> options() const { return options_.options; }
    // Each changes what is shown at once; the owner keeps them in step with its own state.
    void setValue(const QVariant& value);
    void setOptions(const QList<QVariant>& options);
    void setLabelOf(LabelOf labelOf);
    void setPlaceholder(const QString& placeholder);
    void setNoneLabel(const QString& noneLabel) { options_.noneLabel = noneLabel; }
    void setOnChanged(ChangeAction onChanged) { options_.onChanged = std::move(onChanged); }

    bool isChosen() const { return options_.value.isValid(); }
    bool isLarge() const { return options_.height >= st_.largeFrom; }
    QString shownText() const;
    QColor textColor() const;
    const IconSpec& icon() const;

    // What the menu lists: the heading, the none entry, then the options in order.
    QList<AppMenuEntry> menuEntries() const;

    QString faceText() const override { return options_.label; }

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    QCoro::Task<> openMenu();
    QString textOf(const QVariant& value) const;
    const style::Dropdown::Size& size() const { return isLarge() ? st_.large : st_.small; }
    void relabel();

    const style::Dropdown& st_;
    Options options_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
