#include "widgets/legal_sheet.h"

#include "platform/launcher.h"
#include "site.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int legalTitleGap = 14;

}  // namespace

LegalSheet::LegalSheet(QWidget* parent) : QWidget(parent) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(QStringLiteral("Legal"), [] { return AppText::headingSm(); }));
    layout->addSpacing(legalTitleGap);
    QList<QWidget*> rows;
    for (int i = 0; i < int(std::size(pages)); ++i) {
        SettingsRow::Options row;
        row.label = QString::fromUtf8(pages[i].label);
        row.chevron = true;
        row.link = true;
        row.onTap = [this, i] {
            if (ModalRoute* route = ModalRoute::of(this)) route->close(i);
        };
        rows << new SettingsRow(row);
    }
    layout->addWidget(new SettingsGroup(rows));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

QString LegalSheet::address(const Page& page) { return Site::webBase() + QLatin1String(page.path); }

QCoro::Task<> showLegalSheet(QWidget* context) {
    const QPointer<QWidget> shown(context);
    const AppSheetRoute::Builder build = [](QWidget* scope) { return new LegalSheet(scope); };
    const QVariant chosen = co_await showAppSheet(context, build);
    bool known = false;
    const int index = chosen.toInt(&known);
    if (!chosen.isValid() || !known || index < 0 || index >= int(std::size(LegalSheet::pages))) co_return;
    const QString address = LegalSheet::address(LegalSheet::pages[index]);
    const bool opened = co_await Launcher::openInApp(address);
    if (opened || !shown || !Navigator::holds(shown)) co_return;
    ToastOptions options;
    options.icon = &AppIcons::exclaim;
    Toast::show(shown, address, options);
}
