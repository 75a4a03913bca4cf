#include "signin/entry_screen.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

EntryScreen::EntryScreen(std::optional<PendingPrompt> prompt, bool onboardingSeen, QWidget* parent)
    : QWidget(parent), prompt_(std::move(prompt)), onboardingSeen_(onboardingSeen) {
    setAccessibleName(QStringLiteral("entry"));
    const QString text = onboardingSeen_ ? QStringLiteral("Sign in") : QStringLiteral("Welcome");
    auto* layout = new QVBoxLayout(this);
    auto* label = new StyledText(text, [] { return AppText::title(); });
    label->setAccessibleName(text);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
