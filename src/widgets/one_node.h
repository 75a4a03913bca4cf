#pragma once

#include <QString>

class QWidget;

// Lets a view speak to screen readers as one node that hides its children, or step aside so
// that its children speak for themselves. Marked views keep their choice between calls.
namespace OneNode {

// Marks `widget`; call before anything asks for its accessible interface (at construction).
void mark(QWidget* widget);
// One node named `name` (disabled when `disabled`), its children hidden.
void close(QWidget* widget, const QString& name, bool disabled = false);
// No node of its own: the children are read as usual.
void open(QWidget* widget);

}  // namespace OneNode
