#include "widgets/shared_text.h"

void SharedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged(text_);
}
