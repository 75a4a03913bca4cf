#include "gallery_backdrop_page.h"

#include "theme/app_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* backdropLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The colour comes from the application's palette, which follows the theme; one set here
    // would stay from the palette current when the page was made.
    label->setFont(style.font());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

GalleryBackdropPage::GalleryBackdropPage(const QString& title, const QString& message, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(backdropLabel(title, AppText::title(), this), 1);
    layout->addLayout(titleRow);
    layout->addWidget(backdropLabel(message, AppText::body(), this));
    layout->addStretch(1);
}
