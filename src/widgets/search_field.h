#pragma once

#include "util/lifetime.h"
#include "widgets/search_box.h"

#include <functional>

// The full-size search box of lists, 44 high. It holds no query of its own: the caller's shared
// text does. The clear button shows while that text is not empty; it empties the text and
// reports "" once.
class SearchField : public SearchBox {
    Q_OBJECT
public:
    struct Options {
        SharedText* controller = nullptr;   // none: the field keeps its own text
        std::function<void(const QString&)> onChanged;
        QString hint;
        bool autofocus = false;   // takes the keyboard focus when first shown
    };

    explicit SearchField(Options options, QWidget* parent = nullptr,
                         const style::SearchBox& st = style::SearchBox::field());

protected:
    void edited(const QString& text) override;
    void clearPressed() override;
    void controllerChanged(const QString& text) override;
    void showEvent(QShowEvent* event) override;

private:
    Options options_;
    bool autofocused_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
