/*
 * Forwards the field's edits to the caller's callbacks and shows the clear button by the text the
 * caller hands back, not by what is typed.
 */
#include "widgets/toolbar_search.h"

#include "widgets/focus_handle.h"
#include "widgets/shared_text.h"

#include <QLineEdit>

// The base is built first, so it reads the controller and hint before options is moved from.
ToolbarSearch::ToolbarSearch(Options options, QWidget* parent, const style::SearchBox& st)
    : SearchBox(options.controller, options.hint, st, parent), options_(std::move(options)) {
    if (options_.width) {
        setFixedWidth(*options_.width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    if (options_.focus) options_.focus->attach(editor());
    refreshClear();
}

void ToolbarSearch::setText(const QString& text) {
    options_.text = text;
    refreshClear();
}

void ToolbarSearch::refreshClear() { setClearShown(!options_.text.isEmpty()); }

void ToolbarSearch::edited(const QString& text) {
    if (options_.onChanged) options_.onChanged(text);
}

// The button stays until the caller hands back the emptied text.
void ToolbarSearch::clearPressed() {
    // Wrapped before the clear below, because that clear can delete this object and options_ with
    // it.
    auto cleared = life_.guard([this] {
        if (options_.onClear) options_.onClear();
    });
    if (SharedText* shared = controller()) shared->clear();   // its listeners may rebuild or remove us
    cleared();
}
