#pragma once

#include "signin/code_prompt_fixture.h"

#include "platform/launcher.h"
#include "state/local_flags_area.h"
#include "storage/local_store.h"
#include "support/developer_unlock.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

#include <string>

namespace test {

// A page of the window's navigator against the stand-in, the tap count starting afresh and
// addresses "opened" into a list instead of a browser.
class DeveloperTest : public CodePromptTest {
protected:
    void SetUp() override {
        CodePromptTest::SetUp();
        DeveloperUnlock::resetForTests();
        Launcher::setOpener([this](const std::string& url, std::string& error) {
            opened << QString::fromStdString(url);
            if (!openerWorks) error = "no handler";
            return openerWorks;
        });
    }
    void TearDown() override {
        if (state.flags().developerUnlocked()) run(state.flags().setDeveloperUnlocked(false));
        DeveloperUnlock::resetForTests();
        Launcher::setOpener({});
        CodePromptTest::TearDown();
    }

    // Publishes `release` on the stand-in (null: nothing published, a 404).
    static void publish(const QJsonValue& release) { standin().control(QStringLiteral("release"), QJsonObject{{"release", release}}); }

    // The texts a settings row shows, its label first; a status or value it lacks is hidden.
    static QStringList rowTexts(const SettingsRow* row) {
        QStringList texts;
        for (const StyledText* text : row->findChildren<StyledText*>())
            if (!text->isHidden()) texts << text->text();
        return texts;
    }
    // The row under `root` labelled `label`, or null.
    static SettingsRow* row(const QWidget* root, const QString& label) {
        for (SettingsRow* candidate : root->findChildren<SettingsRow*>()) {
            const QStringList texts = rowTexts(candidate);
            if (!texts.isEmpty() && texts.first() == label && candidate->isVisibleTo(root)) return candidate;
        }
        return nullptr;
    }
    // The open confirmation sheet that is not on its way out, once it is up.
    ConfirmationSheet* confirmation() {
        ConfirmationSheet* found = nullptr;
        waitUntil(
            [&] {
                for (ConfirmationSheet* sheet : window.findChildren<ConfirmationSheet*>())
                    if (sheet->isVisible() && !ModalRoute::of(sheet)->isClosing()) found = sheet;
                return found != nullptr;
            },
            promptPatience);
        return found;
    }
    static QStringList textsOf(const QWidget* root) {
        QStringList texts;
        for (const StyledText* text : root->findChildren<StyledText*>()) texts << text->text();
        return texts;
    }
    bool toastSays(const QString& text) { return waitUntil([&] { return toast() == text; }, promptPatience); }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    QStringList opened;
    bool openerWorks = true;
};

}  // namespace test
