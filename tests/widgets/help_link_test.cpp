#include "widgets/help_link.h"

#include "platform/launcher.h"
#include "support/accessible.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "widgets/navigator.h"
#include "widgets/open_article.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct LinkWindow {
    QWidget window;
    QWidget* page = new QWidget;
    std::vector<std::string> opened;
    bool fail = false;
    std::function<void()> whileOpening;   // the user's other doings while the handler starts

    LinkWindow() {
        // The lambda holds `this`, so it must not stay installed once the fixture is gone; the
        // destructor replaces it with an empty one.
        Launcher::setOpener([this](const std::string& url, std::string& error) {
            opened.push_back(url);
            // Runs before success or failure is returned, so a test can change the window while
            // the open is still under way.
            if (whileOpening) whileOpening();
            if (!fail) return true;
            error = "no handler";
            return false;
        });
        auto* navigator = new Navigator(page);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        new QVBoxLayout(page);
        window.resize(480, 320);
        window.show();
    }
    ~LinkWindow() {
        // A destructor's body runs before its members go, so the toast is dismissed while `window`
        // still exists.
        Toast::dismiss();
        Launcher::setOpener({});
    }
    QString toast() const {
        // Empty both when no toast is up and when the current one is not a ToastCard: qobject_cast
        // gives null for either.
        auto* card = qobject_cast<ToastCard*>(Toast::current());
        return card ? card->message() : QString();
    }
};

}  // namespace

TEST(HelpLink, AnnouncesItsLabelAsALinkToTheHelpCentreAndOpensTheAddressOnEnter) {
    LinkWindow w;
    auto* link = new HelpLink(QStringLiteral("How sharing works"), QStringLiteral("https://www.orvane.example/kb/sharing"),
                              QMargins(4, 10, 4, 0));
    w.page->layout()->addWidget(link);
    const QString name = QStringLiteral("How sharing works. Opens the help centre");
    ASSERT_TRUE(test::waitUntil([&] { return test::findNamed(w.window, name) != nullptr; }));
    QWidget* target = test::findNamed(w.window, name);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(target)->role(), QAccessible::Link);
    EXPECT_GE(target->height(), 34);
    EXPECT_EQ(target->geometry().left(), 4);   // at the start of the row, inside its insets
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !w.opened.empty(); }));
    EXPECT_EQ(w.opened.front(), "https://www.orvane.example/kb/sharing");
    EXPECT_TRUE(w.toast().isEmpty());
}

TEST(HelpLink, AnAddressThatCannotBeOpenedIsShownInAToast) {
    LinkWindow w;
    test::LogCapture log;
    w.fail = true;
    const QString address = QStringLiteral("https://www.orvane.example/privacy");
    test::run(openArticle(w.page, address));
    EXPECT_EQ(w.toast(), address);
    // Cleared so that the next check cannot be met by the toast already on show.
    Toast::dismiss();

    // A refused address never reaches the handler, and is still shown.
    test::run(openArticle(w.page, QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(w.toast(), QStringLiteral("file:///etc/passwd"));
}

TEST(HelpLink, AViewThatIsGoneOrHiddenGetsNoToast) {
    LinkWindow w;
    test::LogCapture log;
    w.fail = true;
    auto* gone = new QWidget(w.page);
    // The view dies inside the opener, before the failure is returned, so openArticle has to
    // notice that its view is gone before placing a toast.
    w.whileOpening = [&] { delete gone; };
    test::run(openArticle(gone, QStringLiteral("https://www.orvane.example/terms")));
    EXPECT_EQ(Toast::current(), nullptr);

    // Here the page lives on and only its window is hidden. The new hook also replaces the first
    // one, which would delete `gone` a second time.
    w.whileOpening = [&] { w.window.hide(); };
    test::run(openArticle(w.page, QStringLiteral("https://www.orvane.example/terms")));
    EXPECT_EQ(Toast::current(), nullptr);
}
