#pragma once

#include <QWidget>

#include <functional>

class FocusHandle;
class QLineEdit;
class PressScale;
class SharedText;

// The sidebar's phone search: a compact search box bound to the shell's shared search text and
// focus handle. Editing sets the shared text; the clear button (shown while the text is not
// empty) runs `onClear`.
class SidebarSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;

    SidebarSearch(SharedText* search, FocusHandle* focus, const QString& hint, std::function<void()> onClear,
                  QWidget* parent = nullptr);

    // Binds to another shared text and focus handle (the host may hand new ones).
    void bind(SharedText* search, FocusHandle* focus);
    QLineEdit* editor() const { return editor_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(const QString& text);

    SharedText* search_ = nullptr;
    QLineEdit* editor_;
    PressScale* clear_;
    QMetaObject::Connection following_;
};
