/*
 * Shows one centred message with an optional button. The button starts hidden, and each set()
 * replaces the message, the button's label and action, and the live region's text together, so
 * what is spoken keeps up with what is seen.
 */
#include "files/file_notice.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_text_button.h"
#include "widgets/live_region.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

constexpr int noticePadding = 24;
constexpr int noticeGap = 10;

}  // namespace

FileNotice::FileNotice(QWidget* parent)
    : QWidget(parent),
      text_(new StyledText(QString(), [] {
          AppTextStyle style = AppText::body();
          style.color = AppColors::textSecondary();
          return style;
      }, true)),
      action_(new AppTextButton(QString())) {
    text_->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(noticePadding, noticePadding, noticePadding, noticePadding);
    layout->setSpacing(noticeGap);
    layout->addStretch(1);
    layout->addWidget(text_);
    layout->addWidget(action_, 0, Qt::AlignHCenter);
    // Two parts of free space below against one above set the message a little over the middle: of
    // 300 spare pixels, 100 go above it.
    layout->addStretch(2);
    action_->hide();
    LiveRegion::mark(this, QString());
}

void FileNotice::set(const QString& text, const QString& actionLabel, PressScale::Action action) {
    text_->setText(text);
    action_->setLabel(actionLabel);
    action_->setTapAction(std::move(action));
    action_->setVisible(!actionLabel.isEmpty());
    LiveRegion::rename(this, text);
}

QString FileNotice::text() const { return text_->text(); }

