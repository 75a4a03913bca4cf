#pragma once

#include "util/lifetime.h"
#include "widgets/search_box.h"

#include <functional>
#include <optional>

class FocusHandle;

// The toolbar's compact search field, 28 high. It writes into the caller's shared text; the
// caller hands back the current search text, and that alone decides whether the clear button
// shows (the caller keeps the two in step). The clear button empties the shared text, then runs
// the clear action.
class ToolbarSearch : public SearchBox {
    Q_OBJECT
public:
    struct Options {
        SharedText* controller = nullptr;   // none: the field keeps its own text
        QString text;                       // the current search text
        std::function<void(const QString&)> onChanged;
        std::function<void()> onClear;
        QString hint;
        std::optional<int> width;   // none: as wide as the room given
        FocusHandle* focus = nullptr;
    };

    explicit ToolbarSearch(Options options, QWidget* parent = nullptr,
                           const style::SearchBox& st = style::SearchBox::toolbar());

    QString text() const { return options_.text; }
    // The caller's current search text after a change.
    void setText(const QString& text);

protected:
    void edited(const QString& text) override;
    void clearPressed() override;

private:
    void refreshClear();

    Options options_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
