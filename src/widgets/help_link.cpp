#include "widgets/help_link.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "util/detach.h"
#include "widgets/open_article.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

#include <cmath>

HelpLink::HelpLink(const QString& label, const QString& url, QMargins insets, QWidget* parent)
    : QWidget(parent), label_(label), url_(url) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(insets);
    outer->setSpacing(0);

    target_ = new PressScale(pressFactor, this);
    target_->setLink(true);
    target_->setSemanticLabel(label + QStringLiteral(". Opens the help centre"));
    target_->setMinimumTapSize(Density::tapTarget);
    target_->setFocusRadius(focusRadius);
    target_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(iconGap);
    row->addWidget(new AppIcon(AppIcons::link, iconSize, ColorRef(&AppColors::accent)), 0, Qt::AlignVCenter);
    // Wraps rather than cuts when the column is narrow.
    auto* text = new StyledText(label, [] {
        return AppText::chip().withSize(textSize).withColor(ColorRef::Token(&AppColors::accent));
    }, true);
    row->addWidget(text, 1, Qt::AlignVCenter);
    target_->setContent(content);

    target_->setTapAction(life_.guard([this] { detach(openArticle(this, url_), QStringLiteral("help-link")); }));
    outer->addWidget(target_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    outer->addStretch(1);
}
