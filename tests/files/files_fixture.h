#pragma once

#include "phones/phone_actions_fixture.h"

#include "files/file_list.h"
#include "files/file_name_sheet.h"
#include "files/files_screen.h"
#include "platform/file_dialogs.h"
#include "state/files_area.h"
#include "widgets/app_text_field.h"
#include "widgets/field_error.h"
#include "widgets/page_opening.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include "support/test_clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace test {

// The signed-in shell of the demo account with a phone's file manager open in a side panel, the
// stand-in's file tree behind it, on a clock the test moves.
class FilesTest : public PhoneActionsTest {
protected:
    // The clock stands still from when the shell is up: signing in waits on real time.
    void SetUp() override {
        PhoneActionsTest::SetUp();
        clock.emplace();
        // The system's file dialogs would take the focus and wait for a person: each is cancelled.
        FileDialogs::Script cancelled;
        cancelled.openFiles = [](QString, QString, bool) -> QCoro::Task<QStringList> { co_return QStringList(); };
        cancelled.pickFolder = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        cancelled.saveAs = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        FileDialogs::script(std::move(cancelled));
    }
    void TearDown() override {
        FileDialogs::script({});
        closeModals();
        PhoneActionsTest::TearDown();
        clock.reset();
    }

    // Opens the file manager of `id` at `folder` in a side panel, which is narrow, or as a page
    // of the window when `wide`, and waits for its listing.
    FilesScreen* openFiles(const QString& id = work, const QString& folder = FilesScreen::root, bool wide = false) {
        const QPointer<FilesScreen> before = screen;
        if (wide) {
            detach(pushScreen(pane(), new FilesScreen(id, folder)), QStringLiteral("test"));
        } else {
            detach(showSidePanel(pane(), [id, folder](QWidget* parent) { return new FilesScreen(id, folder, parent); },
                                 QStringLiteral("Close files")),
                   QStringLiteral("test"));
        }
        FilesScreen* files = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            files = nullptr;
            for (FilesScreen* found : window->findChildren<FilesScreen*>())
                if (found != before && found->isVisible()) files = found;
            return files && !files->loading() && !files->reading() && !files->busy();
        }));
        screen = files;
        return files;
    }
    // Waits for the folder's latest listing, also one read again behind the listing shown.
    void waitListed() {
        ASSERT_TRUE(waitUntil([&] { return screen && !screen->reading() && !screen->busy(); }));
        drainEvents();
    }
    // The row showing `name`, if it is in view.
    FileRow* row(const QString& name) const {
        for (FileRow* row : screen->list()->rows())
            if (row->path().section(u'/', -1) == name) return row;
        return nullptr;
    }
    // Clicks the row of `name` as the mouse does.
    void clickRow(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        FileRow* at = row(name);
        ASSERT_TRUE(at) << "no row " << name.toStdString();
        QTest::mouseClick(at, Qt::LeftButton, modifiers, at->rect().center());
        drainEvents();
    }
    QStringList chosenNames() const {
        QStringList names;
        for (const QString& path : screen->chosenPaths()) names << path.section(u'/', -1);
        return names;
    }
    QStringList shownNames() const {
        QStringList names;
        for (const QString& path : screen->shownPaths()) names << path.section(u'/', -1);
        return names;
    }
    // Sends a key to the focused widget as the key layer does: first the ShortcutOverride, then
    // the press. Gives whether the focused widget kept each: what it leaves passes on to the
    // views around it, where it is caught before the panel could act on it.
    std::pair<bool, bool> press(int key, Qt::KeyboardModifiers modifiers = {}) {
        const QPointer<QWidget> list = QApplication::focusWidget();
        if (!list || !screen || !screen->isAncestorOf(list)) {
            ADD_FAILURE() << "the file manager does not hold the focus; it is with "
                          << (list ? list->metaObject()->className() + std::string(" ") + list->accessibleName().toStdString()
                                   : std::string("nothing"));
            return {false, false};
        }
        const QPointer<QWidget> around = list->parentWidget();
        PassedOn passed;
        around->installEventFilter(&passed);
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        override.ignore();
        QCoreApplication::sendEvent(list, &override);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        down.ignore();
        if (list) QCoreApplication::sendEvent(list, &down);
        if (around) around->removeEventFilter(&passed);
        drainEvents();
        return {override.isAccepted() && !passed.types.contains(QEvent::ShortcutOverride),
                down.isAccepted() && !passed.types.contains(QEvent::KeyPress)};
    }
    struct PassedOn : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
            types << event->type();
            return true;
        }
        QList<QEvent::Type> types;
    };
    // Closes the open menu alone, as Escape does, leaving the file manager's panel open.
    void closeMenu() {
        ModalRoute* route = top();
        ASSERT_TRUE(route && menu());
        route->close();
        ASSERT_TRUE(waitUntil([&] { return top() != route && !menu(); }));
        drainEvents();
    }
    // A visible control by its accessible name inside the file manager.
    QWidget* control(const QString& name) const { return screen ? findNamed(*screen, name) : nullptr; }
    // A shown text: in the topmost sheet while one is open, else anywhere in the window.
    StyledText* text(const QString& shown) const {
        const QWidget* scope = top() ? static_cast<const QWidget*>(top()) : window.get();
        for (StyledText* label : scope->findChildren<StyledText*>())
            if (label->isVisible() && label->text() == shown) return label;
        return nullptr;
    }
    bool showsText(const QString& shown) const { return text(shown) != nullptr; }
    // Taps the visible control whose face reads `shown`.
    void tapText(const QString& shown) {
        for (PressScale* press : window->findChildren<PressScale*>()) {
            if (press->isVisible() && press->faceText() == shown) return click(press);
        }
        FAIL() << "nothing shows " << shown.toStdString();
    }
    ToastCard* toast() const { return qobject_cast<ToastCard*>(Toast::current()); }
    FileNameSheet* nameSheet() {
        FileNameSheet* sheet = nullptr;
        waitUntil([&] { return (sheet = shown<FileNameSheet>()) != nullptr && !top()->isTransitioning(); });
        return sheet;
    }
    void typeName(const QString& text) {
        FileNameSheet* sheet = nameSheet();
        ASSERT_TRUE(sheet);
        auto* editor = qobject_cast<QLineEdit*>(sheet->field()->editor());
        editor->setText(text);
        sheet->submit();
        drainEvents();
    }
    // Makes folders and files on the work phone through the service.
    void mkdir(const QString& path) { run(state.files().makeDeviceFolder(work, path)); }
    void fill(const QString& folder, int count) {
        standin().control("files", QJsonObject{{"device_id", work}, {"fill", QJsonObject{{"path", folder}, {"count", count}}}});
    }
    // How many times the work phone's folders were listed.
    qsizetype fileListings() const { return standin().sentCount(QStringLiteral("GET"), "/v1/devices/" + work + "/files"); }
    QList<QJsonObject> fileRequests(const QString& change) {
        return standin().sent(QStringLiteral("POST"), "/v1/devices/" + work + "/files/" + change);
    }


    std::optional<TestClock> clock;
    QPointer<FilesScreen> screen;
};

}  // namespace test
