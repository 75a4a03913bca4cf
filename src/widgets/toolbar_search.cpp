#include "widgets/toolbar_search.h"

#include "widgets/focus_handle.h"

#include <QLineEdit>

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

void ToolbarSearch::refreshClear() { setClearShown(!options_.text.isEmpty() && bool(options_.onClear)); }

void ToolbarSearch::edited(const QString& text) {
    if (options_.onChanged) options_.onChanged(text);
}

void ToolbarSearch::clearPressed() {
    if (options_.onClear) options_.onClear();
}
