#include "widgets/sidebar_search.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "widgets/field_decoration.h"
#include "widgets/focus_handle.h"
#include "widgets/press_scale.h"
#include "widgets/shared_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {

constexpr qreal searchRadius = 10;
constexpr int searchInsetLeft = 9;
constexpr int searchInsetRight = 6;
constexpr qreal searchIconSize = 13;
constexpr int searchIconGap = 7;
constexpr qreal searchClearIconSize = 12;
constexpr int searchClearGap = 4;
constexpr qreal searchTextSize = 12.5;

AppTextStyle searchTextStyle() { return AppText::label().withSize(searchTextSize).withColor(&AppColors::textPrimary); }

class SearchClearButton final : public PressScale {
public:
    explicit SearchClearButton(QWidget* parent) : PressScale(0.97, parent) {
        setSemanticLabel(QStringLiteral("Clear search"));
        setFocusRadius(6);
    }

protected:
    QSize faceSizeHint() const override { return {searchClearGap + int(searchClearIconSize), int(searchClearIconSize)}; }
    void paintFace(QPainter& p, const QRectF& face) override {
        const QRectF icon(face.right() - searchClearIconSize, face.center().y() - searchClearIconSize / 2, searchClearIconSize, searchClearIconSize);
        IconPainter::paint(p, AppIcons::close, icon, AppColors::textMuted());
    }
};

}  // namespace

SidebarSearch::SidebarSearch(SharedText* search, FocusHandle* focus, const QString& hint, std::function<void()> onClear,
                             QWidget* parent)
    : QWidget(parent), editor_(new QLineEdit(this)), clear_(new SearchClearButton(this)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(searchInsetLeft + int(searchIconSize) + searchIconGap, 0, searchInsetRight, 0);
    row->setSpacing(0);
    row->addWidget(editor_, 1);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    editor_->setFont(searchTextStyle().font());
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box is ours: the line edit paints no ground of its own.
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(palette);
    fieldDecoration(hint, AppText::label().withSize(searchTextSize).withColor(&AppColors::textMuted),
                    fieldPadding(searchTextStyle(), height))
        .apply(editor_);
    editor_->setAccessibleName(hint);
    clear_->setTapAction([this, onClear = std::move(onClear)] {
        if (onClear) onClear();
        editor_->setFocus(Qt::OtherFocusReason);
    });
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (search_) search_->setText(text);
        clear_->setVisible(!text.isEmpty());
    });
    bind(search, focus);
}

void SidebarSearch::bind(SharedText* search, FocusHandle* focus) {
    if (focus) focus->attach(editor_);
    if (search == search_) return;
    disconnect(following_);
    search_ = search;
    if (search_) following_ = connect(search_, &SharedText::textChanged, this, &SidebarSearch::follow);
    follow(search_ ? search_->text() : QString());
}

void SidebarSearch::follow(const QString& text) {
    if (editor_->text() != text) editor_->setText(text);
    clear_->setVisible(!text.isEmpty());
}

QSize SidebarSearch::sizeHint() const { return {160, height}; }

void SidebarSearch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::surface1());
    p.drawRoundedRect(box, searchRadius, searchRadius);
    IconPainter::paint(p, AppIcons::search, QRectF(searchInsetLeft, (height - searchIconSize) / 2, searchIconSize, searchIconSize),
                       AppColors::textMuted());
}
