#pragma once

#include <QWidget>

#include <type_traits>

// Holds one view that is made again only when its key changes: the key names what decides the
// view's structure (which controls it has), never a value it shows, which the view updates in
// place. Focus inside the old view passes to the first focusable control of the new one.
class KeyedSlot final : public QWidget {
    Q_OBJECT
public:
    explicit KeyedSlot(QWidget* parent = nullptr);

    // Makes the view with `make` when there is none yet or `key` differs from the last one.
    // Gives the view held afterwards, of the type `make` gives.
    template <class Make>
    auto place(const QString& key, Make&& make) {
        using View = std::remove_pointer_t<decltype(make())>;
        if (!view_ || key != key_) {
            key_ = key;
            replace(make());
        }
        return static_cast<View*>(view_);
    }
    QWidget* view() const { return view_; }
    template <class View>
    View* view() const { return static_cast<View*>(view_); }
    QString key() const { return key_; }

private:
    void replace(QWidget* next);

    QString key_;
    QWidget* view_ = nullptr;
};
