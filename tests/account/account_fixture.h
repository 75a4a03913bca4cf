#pragma once

#include "signin/code_prompt_fixture.h"

#include "app/rozorodive_app.h"
#include "auth/account_vault.h"
#include "auth/parked_account.h"
#include "widgets/app_menu.h"
#include "widgets/app_menu_card.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/primary_button.h"

#include <QJsonArray>

namespace test {

inline const QString otherEmail = QStringLiteral("other@orvane.example");

// A page in a shown window under the state's scope against the stand-in, with the way the main
// window goes home after an account change: the toast that names the change.
class AccountTest : public CodePromptTest {
protected:
    void SetUp() override {
        CodePromptTest::SetUp();
        toHome_ = QObject::connect(&state, &AppState::homeWanted, [this](const HomeReason& why) {
            homes.append(why);
            Toast::show(navigator, homeMessage(why));
        });
    }
    void TearDown() override {
        QObject::disconnect(toHome_);
        CodePromptTest::TearDown();
    }

    // The control under `root` named `name` once it is shown (modal elements fade in).
    QWidget* shownNamed(const QWidget* root, const QString& name) {
        QWidget* found = nullptr;
        waitUntil([&] { return (found = root ? accessibleNamed(root, name) : nullptr) != nullptr; }, promptPatience);
        return found;
    }
    // Accounts parked beside the signed-in one, with tokens no service knows.
    void parkStrangers(int count) {
        for (int n = 0; n < count; ++n) {
            const int i = strangers++;
            const QString id = QStringLiteral("acc_parked%1").arg(i);
            run(state.vault().park(ParkedAccount{.id = id,
                                                 .email = QStringLiteral("parked%1@orvane.example").arg(i),
                                                 .name = QStringLiteral("Parked %1").arg(i),
                                                 .tokens = AuthTokens{QStringLiteral("access"), QStringLiteral("refresh"), id},
                                                 .refreshedAt = QDateTime::currentDateTimeUtc()}));
        }
        run(state.accounts().reloadOthers());
    }
    // "other" signed in first, then parked by adding "demo", which is active now.
    void demoWithOtherParked() {
        signIn(otherEmail);
        ASSERT_TRUE(run(state.accounts().beginAddAccount()));
        signIn(demoEmail);
        ASSERT_EQ(state.accounts().parkedAccounts().size(), 1);
        run(state.accounts().tendOthers());
    }

    AppMenuRoute* topMenu() const { return qobject_cast<AppMenuRoute*>(ModalRoute::topOf(navigator)); }
    // The open menu's row whose label is `label`, or null.
    AppMenuRow* menuRow(const QString& label) const {
        AppMenuRoute* menu = topMenu();
        if (!menu) return nullptr;
        for (AppMenuRow* row : menu->findChildren<AppMenuRow*>())
            if (row->entry().label == label) return row;
        return nullptr;
    }
    QStringList menuLabels() const {
        QStringList labels;
        if (AppMenuRoute* menu = topMenu())
            for (AppMenuRow* row : menu->findChildren<AppMenuRow*>()) labels << row->entry().label;
        return labels;
    }
    bool menuOpen() { return waitUntil([&] { return topMenu() != nullptr; }, promptPatience); }
    // Confirms the open confirmation sheet.
    void confirm() {
        ASSERT_TRUE(waitUntil([&] { return sheet<ConfirmationSheet>() && sheet<ConfirmationSheet>()->isVisible(); }, promptPatience));
        sheet<ConfirmationSheet>()->confirmButton()->activate();
    }

    QList<HomeReason> homes;
    int strangers = 0;

private:
    QMetaObject::Connection toHome_;
};

}  // namespace test
