#include "widgets/placeholder_page.h"

#include "theme/app_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* placeholderLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

PlaceholderPage::PlaceholderPage(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), title_(title) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(8);
    layout->addWidget(placeholderLabel(title, AppText::title(), this));
    layout->addWidget(placeholderLabel(message, AppText::body(), this));
    layout->addStretch(1);
}
