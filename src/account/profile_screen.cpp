#include "account/profile_screen.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

ProfileScreen::ProfileScreen(std::optional<PendingPrompt> prompt, QWidget* parent)
    : QWidget(parent), prompt_(std::move(prompt)) {
    const QString title = QStringLiteral("Personal details");
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new StyledText(title, [] { return AppText::title(); }), 0, Qt::AlignCenter);
}
