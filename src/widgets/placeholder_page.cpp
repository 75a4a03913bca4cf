#include "widgets/placeholder_page.h"

#include "theme/app_text.h"
#include "widgets/modal_close_button.h"
#include "widgets/side_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* placeholderLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The colour comes from the application's palette, which follows the theme; one set here
    // would stay from the palette current when the page was made.
    label->setFont(style.font());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

PlaceholderPage::PlaceholderPage(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), title_(title), titleRow_(new QHBoxLayout) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(8);
    titleRow_->setContentsMargins(0, 0, 0, 0);
    titleRow_->addWidget(placeholderLabel(title, AppText::title(), this), 1);
    layout->addLayout(titleRow_);
    layout->addWidget(placeholderLabel(message, AppText::body(), this));
    layout->addStretch(1);
}

void PlaceholderPage::addClose(const QString& label) {
    titleRow_->addWidget(new ModalCloseButton(label, [this] { SidePanel::close(this); }, this), 0, Qt::AlignTop);
}
