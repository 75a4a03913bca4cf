#include "account/privacy_screen.h"

#include "account/account_page.h"
#include "site.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/fact_line.h"
#include "widgets/help_link.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int privacyHeaderGap = 12;
constexpr int privacyFactGap = 12;
constexpr int privacySectionGap = 18;

}  // namespace

PrivacyScreen::PrivacyScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Privacy"));
    auto* page = new AccountPageColumn(this);
    QVBoxLayout* column = page->column();
    header_ = new AccountPageHeader(QStringLiteral("Privacy"), true);
    column->addWidget(header_);
    column->addSpacing(privacyHeaderGap);
    // This build links no reporting library: the statement is a fact of the build, not a setting.
    SettingsRow::Options nothing;
    nothing.label = QStringLiteral("Nothing is reported from this build");
    nothing.labelColor = ColorRef(&AppColors::textMuted);
    nothing.status = QStringLiteral("It ships without the reporting libraries");
    column->addWidget(new SettingsGroup({new SettingsRow(nothing)}));
    column->addSpacing(privacySectionGap);
    column->addWidget(new FactLine(QStringLiteral("Nothing from inside a cloud phone is ever reported: not what you install, not what "
                                                  "you type, not what is on the screen."),
                                   AppIcons::check));
    column->addSpacing(privacyFactGap);
    column->addWidget(new FactLine(QStringLiteral("No report carries your name, your email or a phone's id."), AppIcons::check));
    column->addSpacing(privacySectionGap);
    column->addWidget(new StyledText(QStringLiteral("Orvane Cloud needs none of it to run your phones, and it never affects support: a "
                                                    "conversation carries only what you send in it."),
                                     [] { return AppText::footnote().withColor(&AppColors::textMuted); }, true));
    column->addSpacing(privacySectionGap);
    column->addWidget(new HelpLink(QStringLiteral("Privacy policy"), Site::webBase() + QStringLiteral("/privacy")), 0, Qt::AlignLeft);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

void PrivacyScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}
