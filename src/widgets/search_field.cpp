#include "widgets/search_field.h"

#include "widgets/shared_text.h"

#include <QLineEdit>

SearchField::SearchField(Options options, QWidget* parent, const style::SearchBox& st)
    : SearchBox(options.controller, options.hint, st, parent), options_(std::move(options)) {
    setClearShown(!controller()->text().isEmpty());
}

void SearchField::edited(const QString& text) {
    if (options_.onChanged) options_.onChanged(text);
}

// Emptying the shared text only updates the field; the one report of "" comes from here.
void SearchField::clearPressed() {
    auto report = life_.guard([this] {
        if (options_.onChanged) options_.onChanged(QString());
    });
    if (SharedText* text = controller()) text->clear();   // its listeners may rebuild or remove us
    report();
}

void SearchField::controllerChanged(const QString& text) { setClearShown(!text.isEmpty()); }

void SearchField::showEvent(QShowEvent* event) {
    SearchBox::showEvent(event);
    if (options_.autofocus && !autofocused_) {
        autofocused_ = true;
        editor()->setFocus(Qt::OtherFocusReason);
    }
}
