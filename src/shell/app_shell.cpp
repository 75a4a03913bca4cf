#include "shell/app_shell.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

int shownSection(int tab) {
    const auto count = int(AppShell::sectionNames().size());
    if (tab < 0 || tab >= count || tab == 2 || tab == 3) return 0;
    return tab;
}

}  // namespace

const QStringList& AppShell::sectionNames() {
    static const QStringList names{QStringLiteral("Devices"), QStringLiteral("Store"),   QStringLiteral("Support"),
                                   QStringLiteral("Account"), QStringLiteral("Wallet"),  QStringLiteral("Learn"),
                                   QStringLiteral("Proxies")};
    return names;
}

AppShell::AppShell(int tab, QWidget* parent) : QWidget(parent), tab_(tab), section_(shownSection(tab)) {
    const QString name = sectionNames().at(section_);
    setAccessibleName(QStringLiteral("shell"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new StyledText(name, [] { return AppText::title(); });
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(name);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
