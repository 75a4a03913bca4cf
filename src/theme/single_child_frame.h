#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A widget that holds one child filling it. The scopes a subtree reads from its nearest
// ancestor (panel ground, pane width, row-named switches) are frames like this.
class SingleChildFrame : public QWidget {
    Q_OBJECT
public:
    explicit SingleChildFrame(QWidget* child = nullptr, QWidget* parent = nullptr);

    // Replaces the child; the old one is deleted.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

private:
    QVBoxLayout* layout_;
    QPointer<QWidget> child_;
};

// The nearest ancestor of `context` (itself included) of type T, or null.
template <typename T>
T* nearestAncestor(const QWidget* context) {
    for (auto* w = const_cast<QWidget*>(context); w; w = w->parentWidget())
        if (auto* found = qobject_cast<T*>(w)) return found;
    return nullptr;
}
