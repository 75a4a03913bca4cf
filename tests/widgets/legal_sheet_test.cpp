/*
 * Plays a user against the sheet of legal pages and checks which address is opened, when, and what
 * is shown if opening fails. The fixture puts a recording opener into Launcher, so a chosen page
 * ends up in a list instead of a browser. The tests start the sheet over the navigator's top, wait
 * until it can be found in the window, send a click or Escape, and let the outcome settle before
 * they look at the recorded addresses and the toast.
 */
#include "widgets/legal_sheet.h"

#include "modal_fixtures.h"

#include "platform/launcher.h"
#include "site.h"
#include "theme/app_icons.h"
#include "support/accessible.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LegalSheetTest : public ::testing::Test {
protected:
    LegalSheetTest() {
        Launcher::setOpener([this](const std::string& url, std::string& error) {
            opened.push_back(QString::fromStdString(url));
            // Holds false both when the sheet is already deleted and when it still exists but the
            // navigator has let go of it.
            sheetShownAtOpen.push_back(sheet() && Navigator::holds(sheet()));
            if (!fail) return true;
            error = "no handler";
            return false;
        });
        navigator = new Navigator(new QWidget);
        // The layout makes the window the navigator's parent, so the navigator is deleted with the
        // window and the raw pointer needs no cleanup.
        window.window.layout()->addWidget(navigator);
    }
    ~LegalSheetTest() override {
        // The opener captures this fixture and Launcher outlives it, so it has to be replaced
        // before the members go.
        Launcher::setOpener({});
        Toast::dismiss();
    }
    LegalSheet* sheet() const { return window.window.findChild<LegalSheet*>(); }

    ReducedMotionGuard still{true};
    ModalWindow window;
    Navigator* navigator;
    std::vector<QString> opened;
    std::vector<bool> sheetShownAtOpen;   // whether the sheet still stood when a page was opened
    bool fail = false;
};

}  // namespace

TEST_F(LegalSheetTest, ListsTheFourPagesAndOpensTheChosenOneOnceClosed) {
    const QStringList labels{QStringLiteral("Terms of service"), QStringLiteral("Privacy policy"),
                             QStringLiteral("Acceptable use"), QStringLiteral("Refund policy")};
    const QStringList paths{QStringLiteral("/terms"), QStringLiteral("/privacy"), QStringLiteral("/acceptable-use"),
                            QStringLiteral("/refunds")};
    for (int i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].toStdString());
        // Both records start empty on each pass, since the checks below expect exactly one entry.
        opened.clear();
        sheetShownAtOpen.clear();
        auto outcome = watch(showLegalSheet(navigator->top()));
        ASSERT_TRUE(test::waitUntil([&] { return sheet() && test::findNamed(*sheet(), labels[i]); }, std::chrono::seconds(5)));
        for (const QString& label : labels) EXPECT_NE(test::findNamed(*sheet(), label), nullptr);
        QWidget* row = test::findNamed(*sheet(), labels[i]);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(settled(outcome));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), Site::webBase() + paths[i]);
        // One false entry means the opener ran once, and only after the navigator had let go of
        // the sheet.
        EXPECT_EQ(sheetShownAtOpen, std::vector<bool>{false});
        EXPECT_EQ(Toast::current(), nullptr);
    }
}

TEST_F(LegalSheetTest, APageNothingCouldOpenIsShownAsItsAddress) {
    fail = true;
    auto outcome = watch(showLegalSheet(navigator->top()));
    ASSERT_TRUE(test::waitUntil([&] { return sheet() && test::findNamed(*sheet(), QStringLiteral("Refund policy")); },
                                std::chrono::seconds(5)));
    QWidget* row = test::findNamed(*sheet(), QStringLiteral("Refund policy"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(settled(outcome));
    auto* card = qobject_cast<ToastCard*>(Toast::current());
    ASSERT_NE(card, nullptr);
    // The toast carries the address itself, not the opener's "no handler" text.
    EXPECT_EQ(card->message(), Site::webBase() + QStringLiteral("/refunds"));
    EXPECT_EQ(&card->icon(), &AppIcons::exclaim);
}

TEST_F(LegalSheetTest, DismissingOpensNothing) {
    auto outcome = watch(showLegalSheet(navigator->top()));
    ASSERT_TRUE(test::waitUntil([&] { return sheet() != nullptr; }, std::chrono::seconds(5)));
    window.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    EXPECT_TRUE(opened.empty());
}
