// The file manager against the stand-in: folders and crumbs, loads and their failures, sort and
// filter, the choice by mouse and keys, and the changes with their menus, sheets and toasts.

#include "files_fixture.h"

#include "api/api_exception.h"
#include "phones/leave_gone_phone.h"
#include "records/api_file_op_result.h"
#include "util/fmt.h"

#include <algorithm>

namespace test {
namespace {

using FilesScreenTest = FilesTest;

// ---- Rules

TEST(FilesScreenRules, CrumbsNameEachFolderBelowTheStorage) {
    using Crumbs = QList<std::pair<QString, QString>>;
    // A crumb pairs the label shown with the path it opens. The storage itself goes by a fixed
    // label instead of its folder name, and doubled or trailing slashes add no empty crumbs:
    // "/sdcard//a/" gives two, the second opening "/sdcard/a".
    const std::pair<const char*, Crumbs> cases[] = {
        {"/sdcard", {{"Internal storage", "/sdcard"}}},
        {"/sdcard/DCIM/Camera", {{"Internal storage", "/sdcard"}, {"DCIM", "/sdcard/DCIM"}, {"Camera", "/sdcard/DCIM/Camera"}}},
        {"/sdcard//a/", {{"Internal storage", "/sdcard"}, {"a", "/sdcard/a"}}},
    };
    for (const auto& [path, crumbs] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FilesScreen::crumbsOf(path), crumbs);
    }
}

// Several service codes share one wording, since a missing folder and a path the service rejects
// come to the same thing for the person. A code the screen does not know, here "teapot", falls
// back to the service's own message.
TEST(FilesScreenRules, LoadFailuresAreWordedByTheirCode) {
    const std::pair<const char*, QString> cases[] = {
        {"device_not_running", FilesScreen::notRunningText}, {"file_not_found", FilesScreen::goneText},
        {"invalid_path", FilesScreen::goneText},             {"bad_path", FilesScreen::goneText},
        {"invalid_name", FilesScreen::goneText},             {"directory_too_large", FilesScreen::tooLargeText},
        {"listing_too_large", FilesScreen::tooLargeText},    {"teapot", QStringLiteral("As the service says.")},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FilesScreen::loadErrorText(ApiException(code, QStringLiteral("As the service says."), false, 409)), text);
    }
}

// The number is how many leading characters the rename field selects. The last dot of
// "archive.tar.gz" is at index 11, so "archive.tar" is chosen. A folder's dot starts no extension,
// so all 9 characters of "My.Photos" are chosen, while ".nomedia" has nothing before its dot and
// gets 0.
TEST(FilesScreenRules, ARenameStartsWithTheNameBeforeItsLastDotChosen) {
    const std::tuple<const char*, bool, int> cases[] = {
        {"report.pdf", false, 6}, {"archive.tar.gz", false, 11}, {"My.Photos", true, 9}, {"README", false, 6}, {".nomedia", false, 0},
    };
    for (const auto& [name, folder, upTo] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FilesScreen::renameSelection(name, folder), upTo);
    }
}

// Trimming comes before the checks, so " .. " is refused just as ".." is. Dots are refused only
// when they are the whole name: "..hidden" passes unchanged.
TEST(FilesScreenRules, NamesAreTrimmedAndBlankDotsAndSlashesRefused) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"   ", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {" .. ", std::nullopt},
        {"a/b", std::nullopt}, {"  trip  ", QStringLiteral("trip")}, {"..hidden", QStringLiteral("..hidden")},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FilesScreen::acceptedName(text), name);
    }
}

// No failures give no report at all. A single failure is worded with its name and message; with
// more, the count leads and the first failure alone is explained, so the second entry here can do
// without a message.
TEST(FilesScreenRules, APartlyFailedBatchNamesItsFirstFailure) {
    const auto result = [](QJsonArray failed) { return ApiFileOpResult(QJsonObject{{"failed", failed}}); };
    const QJsonObject gone{{"path", "/sdcard/a/x.txt"}, {"message", "No such file."}};
    const QJsonObject busy{{"path", "/sdcard/b"}, {"code", "busy"}};
    EXPECT_EQ(FilesScreen::failureReport(result({}), "moved"), std::nullopt);
    EXPECT_EQ(FilesScreen::failureReport(result({gone}), "moved"), "x.txt was not moved: No such file.");
    EXPECT_EQ(FilesScreen::failureReport(result({gone, busy}), "deleted"), "2 items were not deleted. x.txt: No such file.");
    EXPECT_EQ(FilesScreen::countText(1), "1 item");
    EXPECT_EQ(FilesScreen::countText(3), "3 items");
}

TEST(FilesScreenRules, AnEntryWithoutATimeLeavesItsModifiedCellEmpty) {
    // Builds an entry from fixed fields, with the extra ones added or put in place of those of the
    // same name.
    const auto item = [](QJsonObject extra) {
        QJsonObject fields{{"path", "/sdcard/a.txt"}, {"name", "a.txt"}, {"size", 2048}};
        for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
        return FileItem(ApiFileEntry(fields));
    };
    const FileItem timeless = item({});
    EXPECT_EQ(FileRow::modifiedText(timeless), "");
    // A time that cannot be parsed counts as no time, and the detail line then holds the size
    // alone.
    EXPECT_EQ(FileRow::modifiedText(item({{"mod_time", "not a time"}})), "");
    EXPECT_EQ(FileRow::detailLine(timeless), Fmt::bytes(2048));
    const FileItem dated = item({{"mod_time", "2026-03-04T10:20:00Z"}});
    ASSERT_TRUE(dated.modTime);
    EXPECT_EQ(FileRow::modifiedText(dated), Fmt::date(*dated.modTime) + ", " + Fmt::clock(*dated.modTime));
}

// ---- Folders

TEST_F(FilesScreenTest, ADeepFolderShowsItsCrumbsAndUpGoesOneFolderUp) {
    openFiles(work, "/sdcard/DCIM/Camera");
    EXPECT_EQ(shownNames().size(), 4);
    ASSERT_TRUE(control("Up one folder"));
    EXPECT_TRUE(control("Up one folder")->isEnabled());
    click(control("Up one folder"));
    waitListed();
    EXPECT_EQ(screen->folder(), "/sdcard/DCIM");
    EXPECT_EQ(shownNames(), (QStringList{"Camera", "Screenshots"}));
    // The crumb of the storage opens it; there Up is off and Backspace passes on.
    tapText("Internal storage");
    waitListed();
    EXPECT_TRUE(screen->atRoot());
    ASSERT_TRUE(control("Up one folder"));
    EXPECT_FALSE(control("Up one folder")->isEnabled());
    // The pair says whether the list kept the ShortcutOverride and then the key press. Both false
    // means Backspace went on to the views around the list, where an outer view could use it.
    EXPECT_EQ(press(Qt::Key_Backspace), std::make_pair(false, false));
}

// The storage's path has to match as a whole folder name: "/sdcard2" begins with the same letters
// but lies outside, so it opens the root like "/data" or no path at all.
TEST_F(FilesScreenTest, APathOutsideTheStorageOpensItsRoot) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, "/sdcard"}, {"/data", "/sdcard"}, {"/sdcard2", "/sdcard"}, {"/sdcard/DCIM", "/sdcard/DCIM"}};
    for (const auto& [asked, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(FilesScreen::folderFor(asked), shown);
    }
}

TEST_F(FilesScreenTest, AnAnswerForAFolderLeftBehindIsDropped) {
    openFiles(work, "/sdcard");
    // Scripts the answer to the next listing request only: it comes 400 ms late and names a file
    // that must never show up in another folder.
    standin().script("GET", "/v1/devices/" + work + "/files",
                     QJsonArray{QJsonObject{{"status", 200}, {"delay_ms", 400},
                                            {"body", QJsonObject{{"entries", QJsonArray{QJsonObject{{"path", "/sdcard/Music/late.mp3"}, {"name", "late.mp3"}}}}}}}});
    screen->open("/sdcard/Music");
    // The held answer is Music's only once its request has reached the service.
    ASSERT_TRUE(waitUntil([&] {
        // Two requests: the one from opening the screen and the one for Music. Moving on sooner
        // could let the Download request take the scripted answer.
        return standin().sentCount({}, "/v1/devices/" + work + "/files") == 2;
    }));
    screen->open("/sdcard/Download");
    waitListed();
    // The late answer for Music has come and gone.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QJsonObject> asked = standin().sent({}, "/v1/devices/" + work + "/files");
        // Three requests answered with 200 mean the late one is among them. Checking before that
        // would pass without the late answer ever having had its chance to replace Download's
        // rows.
        return std::ranges::count_if(asked, [](const QJsonObject& request) { return request["status"].toInt() == 200; }) == 3;

    }));
    drainEvents();
    EXPECT_EQ(screen->folder(), "/sdcard/Download");
    EXPECT_EQ(shownNames(), (QStringList{"archive.tar.gz", "report.pdf"}));
}

TEST_F(FilesScreenTest, AListingNoLongerWantedIsGivenUpAtTheService) {
    openFiles(work, "/sdcard");
    const QString route = "/v1/devices/" + work + "/files";
    // Held for a minute, so neither listing is answered by itself while the test looks at it.
    const QJsonObject held{{"hold_ms", 60000}, {"body", QJsonObject{{"entries", QJsonArray()}}}};
    standin().script("GET", route, QJsonArray{held, held});
    const auto abandoned = [&](int request) { return standin().sent({}, route).value(request)["abandoned"].toBool(); };
    screen->open("/sdcard/Music");
    ASSERT_TRUE(waitUntil([&] { return standin().sentCount({}, route) == 2; }));

    // The next folder's listing supersedes Music's.
    screen->open("/sdcard/Download");
    ASSERT_TRUE(waitUntil([&] { return standin().sentCount({}, route) == 3; }));
    EXPECT_TRUE(waitUntil([&] { return abandoned(1); }));
    EXPECT_FALSE(abandoned(2));

    // Closing the file manager gives up the listing in flight; the one answered stays as it was.
    closeModals();
    // The screen is a QPointer, so it turns null once the panel has destroyed the file manager.
    ASSERT_TRUE(waitUntil([&] { return !screen; }));
    EXPECT_TRUE(waitUntil([&] { return abandoned(2); }));
    EXPECT_FALSE(abandoned(0));
}

// Two first loads fail in different ways: a folder too large to list on the running phone, and any
// folder on a phone that is not running. The second can be put right, so it is the one that shows
// Try again leading to a real listing.
TEST_F(FilesScreenTest, ALoadFailureShowsItsNoticeAndTryAgainLoadsAgain) {
    openFiles(work, "/sdcard/Android/data");
    EXPECT_EQ(screen->error(), FilesScreen::tooLargeText);
    EXPECT_TRUE(showsText(FilesScreen::tooLargeText));
    closeModals();
    openFiles(shop, "/sdcard");
    EXPECT_EQ(screen->error(), FilesScreen::notRunningText);
    // The phone comes online behind the notice; the listing is then asked for again by the button.
    phoneState(shop, {{"state", "online"}});
    tapText("Try again");
    waitListed();
    EXPECT_FALSE(screen->error());
    EXPECT_TRUE(shownNames().contains("DCIM"));
}

TEST_F(FilesScreenTest, RefreshKeepsTheChosenEntriesStillThereWithoutASpinner) {
    openFiles(work, "/sdcard/Download");
    clickRow("archive.tar.gz");
    clickRow("report.pdf", Qt::ControlModifier);
    ASSERT_EQ(chosenNames().size(), 2);
    // Deletes through the service rather than the screen, so the screen still shows and has chosen
    // a file that is gone until it is refreshed.
    run(state.files().deleteDeviceFiles(work, {"/sdcard/Download/report.pdf"}));
    EXPECT_EQ(press(Qt::Key_F5), std::make_pair(true, true));
    EXPECT_FALSE(screen->loading());   // the old listing stays while the new one loads
    ASSERT_TRUE(waitUntil([&] { return shownNames() == QStringList{"archive.tar.gz"}; }));
    // The reloaded listing drops the vanished path from the choice and keeps the other.
    EXPECT_EQ(chosenNames(), QStringList{"archive.tar.gz"});
}

// A choice made while the folder is read again is the person's: the listing's answer leaves it
// as it is rather than putting back the choice the reload started with.
TEST_F(FilesScreenTest, AChoiceMadeWhileTheFolderIsReadAgainStays) {
    openFiles(work, "/sdcard/Download");
    clickRow("archive.tar.gz");
    QJsonArray entries;
    for (const char* name : {"archive.tar.gz", "report.pdf"})
        entries << standin().control("files", QJsonObject{{"device_id", work}, {"path", QStringLiteral("/sdcard/Download/") + name}})["entry"];
    standin().script("GET", "/v1/devices/" + work + "/files",
                     QJsonArray{QJsonObject{{"hold_ms", 1000}, {"body", QJsonObject{{"path", "/sdcard/Download"}, {"entries", entries}}}}});
    const qsizetype listed = fileListings();
    EXPECT_EQ(press(Qt::Key_F5), std::make_pair(true, true));
    ASSERT_TRUE(waitUntil([&] { return fileListings() == listed + 1; }));
    EXPECT_TRUE(screen->reading());
    // The screen's clock stands still, so time has to be moved past the double-click limit by hand
    // before the next click.
    clock->advance(std::chrono::milliseconds(FilesScreen::doubleClickMs));
    clickRow("report.pdf");
    standin().advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return !screen->reading(); }));
    // The reload began with archive.tar.gz chosen. Had that choice been put back with the answer,
    // report.pdf would have lost its place here.
    EXPECT_EQ(chosenNames(), QStringList{"report.pdf"});
}

// ---- Sort and filter

TEST_F(FilesScreenTest, FoldersStayFirstAndTheSortHeadsTurnAsTheySay) {
    // Copies a second file into the root: with .nomedia alone no sort order could be told from
    // another.
    run(state.files().pasteDeviceFiles(work, {"/sdcard/Download/archive.tar.gz"}, "/sdcard", false));
    openFiles(work, "/sdcard", true);
    const QStringList folders{"Android", "DCIM", "Documents", "Download", "Music", "Podcasts"};
    EXPECT_EQ(shownNames(), (folders + QStringList{".nomedia", "archive.tar.gz"}));
    struct Step { const char* head; FileSort sort; bool ascending; QStringList files; };
    // The steps build on one another, starting from names ascending. A new column starts in its
    // own direction, descending for size and time and ascending for names, and a second click on
    // the same head turns it round.
    const Step steps[] = {
        {"Sort by Size", FileSort::size, false, {"archive.tar.gz", ".nomedia"}},
        {"Sort by Size", FileSort::size, true, {".nomedia", "archive.tar.gz"}},
        // No time sorts as the oldest.
        {"Sort by Modified", FileSort::modified, false, {"archive.tar.gz", ".nomedia"}},
        {"Sort by Modified", FileSort::modified, true, {".nomedia", "archive.tar.gz"}},
        {"Sort by Name", FileSort::name, true, {".nomedia", "archive.tar.gz"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.head) + (step.ascending ? " up" : " down"));
        click(control(step.head));
        EXPECT_EQ(screen->sortColumn(), step.sort);
        EXPECT_EQ(screen->ascending(), step.ascending);
        const QStringList names = shownNames();
        EXPECT_EQ(names.mid(0, folders.size()).size(), folders.size());
        // Whatever the column and direction, the files come after the six folders, so sorting by
        // size downwards does not lift archive.tar.gz above them.
        EXPECT_EQ(names.mid(folders.size()), step.files);
    }
}

TEST_F(FilesScreenTest, TheFilterMatchesPartsOfNamesAndSaysWhenNothingMatches) {
    mkdir("/sdcard/Podcasts/GRAPH");
    const TransferRow up = state.files().uploadToDevice(work, UploadSource::bytes("photo.jpg", "jpeg"), "/sdcard/Podcasts");
    // The upload runs in the background; the folder is opened only after the file is really there
    // to be listed.
    ASSERT_TRUE(waitUntil([&] { return up->state == TransferState::done; }));
    run(state.files().makeDeviceFolder(work, "/sdcard/Podcasts/other"));
    openFiles(work, "/sdcard/Podcasts", true);
    auto* field = control("Filter this folder");
    ASSERT_TRUE(field);
    auto* editor = field->findChild<QLineEdit*>();
    editor->setFocus();
    // The blanks around the text and its case are ignored for matching: "ph" is found in "GRAPH"
    // and "photo.jpg" but not in "other".
    QTest::keyClicks(editor, " Ph ");
    drainEvents();
    EXPECT_EQ(shownNames(), (QStringList{"GRAPH", "photo.jpg"}));
    editor->selectAll();
    QTest::keyClicks(editor, " zz ");
    drainEvents();
    EXPECT_TRUE(shownNames().isEmpty());
    // Matching trims the text, but the notice quotes it as typed, blanks included.
    EXPECT_TRUE(showsText("Nothing here is called \" zz \"."));
    EXPECT_TRUE(control("Sort by Name"));   // the heads stay while the folder has entries
}

// ---- Choice and keys

TEST_F(FilesScreenTest, ClicksWithShiftAndCtrlChooseAsADesktopDoes) {
    fill("/sdcard/Many", 5);   // file_00000.txt … file_00004.txt
    openFiles(work, "/sdcard/Many");
    const QStringList n = shownNames();
    ASSERT_EQ(n.size(), 5);
    struct Click { int at; Qt::KeyboardModifiers modifiers; QList<int> chosen; };
    // Each click starts from the choice the one before it left. A Shift click replaces the choice
    // with the range from the anchor to the row and leaves the anchor alone: from 1 it gives 1 to
    // 4, then 0 to 1. The Ctrl click on 1 takes it out and anchors there, so Shift on 3 gives 1 to
    // 3, dropping 0.
    const Click clicks[] = {
        {2, Qt::ShiftModifier, {2}},              // no earlier click: it alone, and it anchors
        {4, Qt::ShiftModifier, {2, 3, 4}},
        {1, {}, {1}},
        {4, Qt::ShiftModifier, {1, 2, 3, 4}},
        {0, Qt::ShiftModifier, {0, 1}},           // the anchor stays at b
        {1, Qt::ControlModifier, {0}},            // a chosen one leaves, and anchors
        {3, Qt::ShiftModifier, {1, 2, 3}},
        {2, Qt::MetaModifier, {1, 3}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.at);
        // Keeps neighbouring clicks from being taken as a double click, since the clock does not
        // run by itself.
        clock->advance(std::chrono::milliseconds(1000));
        clickRow(n[c.at], c.modifiers);
        QStringList expected;
        for (int i : c.chosen) expected << n[i];
        // The choice is reported in the folder's order, not in the order of clicking.
        EXPECT_EQ(chosenNames(), expected);
    }
}

// Clicks are told apart by the test's clock: 300 ms apart counts as a double click and 500 ms does
// not. Ctrl rules it out even at 300 ms, because it means toggling the row.
TEST_F(FilesScreenTest, TwoClicksInQuickSuccessionOpenAFolderUnlessCtrlIsHeld) {
    openFiles(work, "/sdcard");
    clickRow("Music");
    clock->advance(std::chrono::milliseconds(300));
    clickRow("Music", Qt::ControlModifier);
    EXPECT_TRUE(screen->chosenPaths().isEmpty());   // toggled off instead
    EXPECT_TRUE(screen->atRoot());
    clock->advance(std::chrono::milliseconds(1000));
    clickRow("DCIM");
    clock->advance(std::chrono::milliseconds(500));
    clickRow("DCIM");
    EXPECT_TRUE(screen->atRoot());   // too slow: a click again
    // Measured from the slow click just before, which counts as a first click in its own right;
    // this one completes the pair and opens the folder.
    clock->advance(std::chrono::milliseconds(300));
    clickRow("DCIM");
    waitListed();
    EXPECT_EQ(screen->folder(), "/sdcard/DCIM");
}

// Qt reports the second press of a real double click as MouseButtonDblClick instead of an ordinary
// press. QTest's single clicks do not produce that event here, so it is built by hand; without
// handling it, the folder would open in the other test but not under a real mouse.
TEST_F(FilesScreenTest, QtsDoubleClickAsTheSecondPressOpensAFolder) {
    openFiles(work, "/sdcard");
    clickRow("DCIM");
    clock->advance(std::chrono::milliseconds(300));
    FileRow* dcim = row("DCIM");
    ASSERT_TRUE(dcim);
    // A right double click is no click: it opens no second menu and leaves the folder shut.
    QMouseEvent right(QEvent::MouseButtonDblClick, QPointF(dcim->rect().center()), dcim->mapToGlobal(QPointF(dcim->rect().center())),
                      Qt::RightButton, Qt::RightButton, {});
    QCoreApplication::sendEvent(dcim, &right);
    drainEvents();
    EXPECT_FALSE(menu());
    EXPECT_TRUE(screen->atRoot());
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(dcim->rect().center()), dcim->mapToGlobal(QPointF(dcim->rect().center())),
                       Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(dcim, &second);
    waitListed();
    EXPECT_EQ(screen->folder(), "/sdcard/DCIM");
}

TEST_F(FilesScreenTest, ArrowsStepAndExtendFromTheAnchor) {
    fill("/sdcard/Many", 4);
    openFiles(work, "/sdcard/Many");
    const QStringList n = shownNames();
    struct Key { int key; Qt::KeyboardModifiers modifiers; QStringList chosen; };
    // With nothing chosen, Down takes the first row. Shift extends the range to the second, and a
    // plain Up then steps from that moving end back to the first, leaving a single row chosen.
    const Key keys[] = {
        {Qt::Key_Down, {}, {n[0]}},
        {Qt::Key_Down, Qt::ShiftModifier, {n[0], n[1]}},
        {Qt::Key_Up, {}, {n[0]}},
        {Qt::Key_Up, {}, {n[0]}},   // stops at the top
        {Qt::Key_A, Qt::ControlModifier, n},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        // The key is kept even when it changes nothing, as with Up at the top row, so it does not
        // wander off to the views around the list.
        EXPECT_EQ(press(k.key, k.modifiers), std::make_pair(true, true));
        EXPECT_EQ(chosenNames(), k.chosen);
    }
    // Opened afresh there is no anchor: Up starts from the end.
    screen->open("/sdcard/Many");
    waitListed();
    EXPECT_EQ(press(Qt::Key_Up), std::make_pair(true, true));
    EXPECT_EQ(chosenNames(), QStringList{n.last()});
}

TEST_F(FilesScreenTest, EnterAndEscapeTakeOnlyWhatTheyCanDo) {
    fill("/sdcard/Many", 3);
    openFiles(work, "/sdcard/Many");
    EXPECT_EQ(press(Qt::Key_Return), std::make_pair(false, false));   // nothing chosen
    press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(chosenNames().size(), 3);
    // The keypad's Enter is passed on although three entries are chosen; Return is the key that
    // downloads them.
    EXPECT_EQ(press(Qt::Key_Enter, Qt::KeypadModifier), std::make_pair(false, false));
    EXPECT_EQ(press(Qt::Key_Return), std::make_pair(true, true));   // downloads the three
    // The first Escape is used up by letting go of the choice, which is why the panel is still
    // open for the keys that follow.
    EXPECT_EQ(press(Qt::Key_Escape), std::make_pair(true, true));
    EXPECT_TRUE(chosenNames().isEmpty());
    EXPECT_EQ(press(Qt::Key_N, Qt::ControlModifier), std::make_pair(false, false));
    EXPECT_EQ(press(Qt::Key_C, Qt::ControlModifier), std::make_pair(true, true));   // taken, does nothing
    // Ctrl+C is kept with nothing chosen, yet it must not put an empty choice on the clipboard.
    EXPECT_FALSE(state.files().fileClipboard());
    // With nothing chosen Escape is the panel's: it closes.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !screen; }));
}

// The choice is made before the filter narrows the list, so hidden entries were chosen too.
// Deleting those would remove files the person cannot see; the question, the request and the toast
// must therefore agree on the two still shown.
TEST_F(FilesScreenTest, DeleteTakesOnlyTheChosenEntriesTheFilterShows) {
    fill("/sdcard/Many", 4);
    openFiles(work, "/sdcard/Many");
    press(Qt::Key_A, Qt::ControlModifier);
    // Two of the four files match, and the reported choice shrinks to them.
    screen->setFilter("jpg");
    ASSERT_EQ(chosenNames().size(), 2);
    EXPECT_EQ(press(Qt::Key_Delete), std::make_pair(true, true));
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
    EXPECT_TRUE(showsText("Delete 2 items?"));
    EXPECT_TRUE(showsText("They go from the phone for good. This cannot be undone."));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return fileRequests("delete").size() == 1; }));
    EXPECT_EQ(fileRequests("delete").first()["body"].toObject()["paths"].toArray().size(), 2);
    waitListed();
    // The toast is waited for on its own, as the listing may settle before it appears.
    ASSERT_TRUE(waitUntil([&] { return toastText() == "2 items deleted"; }));
}

// ---- Changes

TEST_F(FilesScreenTest, AFolderCannotBePastedInsideItselfButBesideIt) {
    mkdir("/sdcard/a");
    mkdir("/sdcard/a/b");
    mkdir("/sdcard/ab");
    openFiles(work, "/sdcard");
    clickRow("a");
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), std::make_pair(true, true));
    EXPECT_EQ(toastText(), "1 item cut. Open a folder and paste.");
    // Cutting lets go of the choice; what was cut lives on in the clipboard, which survives the
    // change of folder.
    EXPECT_TRUE(chosenNames().isEmpty());
    screen->open("/sdcard/a/b");
    waitListed();
    EXPECT_TRUE(control("Move here"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(toastText(), "A folder cannot go inside itself");
    // The screen refuses by itself, before any request, and keeps the clipboard so that the move
    // can still be made elsewhere.
    EXPECT_TRUE(fileRequests("move").isEmpty());
    screen->open("/sdcard/ab");
    waitListed();
    click(control("Move here"));
    // A move empties the clipboard once it is done, since the old paths no longer lead to
    // anything.
    ASSERT_TRUE(waitUntil([&] { return fileRequests("move").size() == 1 && !state.files().fileClipboard(); }));
    waitListed();
    EXPECT_EQ(shownNames(), QStringList{"a"});
    ASSERT_TRUE(waitUntil([&] { return toastText() == "1 item moved"; }));
}

TEST_F(FilesScreenTest, ACutThatFailsInPartSaysSoAndEmptiesTheClipboard) {
    // The last field marks a cut. gone.pdf does not exist, so one of the three paths fails while
    // the other two move.
    state.files().setFileClipboard(FileClipboard{work, {"/sdcard/Download/report.pdf", "/sdcard/Download/gone.pdf", "/sdcard/Music"}, true});
    openFiles(work, "/sdcard/Documents");
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return toastText() == "gone.pdf was not moved: No such file or folder."; }));
    // Even a partly failed move empties the clipboard: two of its paths have already left their
    // folders.
    EXPECT_FALSE(state.files().fileClipboard());
    waitListed();
    // notes.txt was there before; the two that moved join it, with the folder first.
    EXPECT_EQ(shownNames(), (QStringList{"Music", "notes.txt", "report.pdf"}));
}

// The clipboard remembers which phone its paths belong to. They mean nothing on another phone, so
// the button and the menu row are absent and Ctrl+V, though kept by the list, sends nothing.
TEST_F(FilesScreenTest, AnotherPhonesClipboardOffersNoPaste) {
    state.files().setFileClipboard(FileClipboard{work, {"/sdcard/Download/report.pdf"}, false});
    // This phone has to be online for its folder to be listed at all.
    phoneState(gaming, {{"state", "online"}});
    openFiles(gaming, "/sdcard/Documents");
    EXPECT_FALSE(control("Paste here"));
    EXPECT_EQ(press(Qt::Key_V, Qt::ControlModifier), std::make_pair(true, true));
    drainEvents();
    EXPECT_TRUE(fileRequests("copy").isEmpty());
    // Near the bottom edge, below the rows, so that the press lands on the folder's empty area and
    // opens the folder's menu rather than an entry's.
    QTest::mouseClick(screen->list()->viewport(), Qt::RightButton, {}, QPoint(20, screen->list()->viewport()->height() - 5));
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    EXPECT_EQ(rowLabels(), (QStringList{"Upload files", "Upload a folder", "New folder", "Refresh"}));
}

// When a notice takes the place of the rows, the keys and the folder's menu must not go with them.
// Three notices are tried in turn: an empty folder, a filter without matches and a first load that
// failed.
TEST_F(FilesScreenTest, KeysAndTheFolderMenuKeepWorkingOverANotice) {
    mkdir("/sdcard/Empty");
    state.files().setFileClipboard(FileClipboard{work, {"/sdcard/Download/report.pdf"}, false});
    openFiles(work, "/sdcard/Empty");
    ASSERT_TRUE(showsText("Nothing in this folder yet."));
    EXPECT_EQ(press(Qt::Key_V, Qt::ControlModifier), std::make_pair(true, true));
    ASSERT_TRUE(waitUntil([&] { return fileRequests("copy").size() == 1; }));
    waitListed();
    ASSERT_EQ(shownNames(), QStringList{"report.pdf"});
    EXPECT_EQ(press(Qt::Key_Down), std::make_pair(true, true));   // the focus went back to the rows
    EXPECT_EQ(chosenNames(), QStringList{"report.pdf"});

    // Nothing matches: a left press on the notice lets go of the hidden choice, a right press
    // opens the folder's menu.
    screen->setFilter("zzz");
    StyledText* notice = text("Nothing here is called \"zzz\".");
    ASSERT_TRUE(notice);
    QTest::mouseClick(notice, Qt::LeftButton, {}, notice->rect().center());
    // The filter is lifted to look at the choice with the row back in view; while it was hidden,
    // an empty choice would have proved nothing.
    screen->setFilter("");
    EXPECT_TRUE(chosenNames().isEmpty());
    screen->setFilter("zzz");
    // The same label is pressed again, so it has to outlive the filter being cleared and set.
    QTest::mouseClick(notice, Qt::RightButton, {}, notice->rect().center());
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    // Paste is still offered after the earlier one: a copy leaves the clipboard filled, unlike a
    // move.
    EXPECT_EQ(rowLabels(), (QStringList{"Paste 1 item", "Upload files", "Upload a folder", "New folder", "Refresh"}));
    closeMenu();
    EXPECT_EQ(press(Qt::Key_A, Qt::ControlModifier), std::make_pair(true, true));   // the notice's area has the keys
    closeModals();

    // A first load that fails: the keys still move about.
    openFiles(work, "/sdcard/Android/data");
    ASSERT_EQ(screen->error(), FilesScreen::tooLargeText);
    // There are no rows to hold the focus after a failed load, yet Backspace must still lead out
    // of the folder.
    EXPECT_EQ(press(Qt::Key_Backspace), std::make_pair(true, true));
    waitListed();
    EXPECT_EQ(screen->folder(), "/sdcard/Android");
}

TEST_F(FilesScreenTest, RenameStartsWithTheStemChosenAndChoosesTheNewName) {
    openFiles(work, "/sdcard/Download");
    clickRow("report.pdf");
    EXPECT_EQ(press(Qt::Key_F2), std::make_pair(true, true));
    FileNameSheet* sheet = nameSheet();
    ASSERT_TRUE(sheet);
    auto* editor = qobject_cast<QLineEdit*>(sheet->field()->editor());
    EXPECT_EQ(editor->text(), "report.pdf");
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->selectedText(), "report");
    // A refused name keeps the sheet open with the rule under the field, so the same sheet serves
    // for the next attempt.
    for (const char* refused : {"  ", ".", "..", "a/b"}) {
        SCOPED_TRACE(refused);
        typeName(refused);
        ASSERT_TRUE(shown<FileNameSheet>());
        EXPECT_EQ(sheet->field()->errorLine()->message(), FilesScreen::nameRule);
    }
    // The blanks at the ends are trimmed before sending; the one inside the name stays.
    typeName("  q1 report.pdf ");
    ASSERT_TRUE(waitUntil([&] { return fileRequests("rename").size() == 1; }));
    EXPECT_EQ(fileRequests("rename").first()["body"].toObject()["name"], "q1 report.pdf");
    // The choice moves to the new name once the folder has been read again; the old path would
    // match no row.
    ASSERT_TRUE(waitUntil([&] { return chosenNames() == QStringList{"q1 report.pdf"}; }));
    EXPECT_EQ(toastText(), "Renamed to q1 report.pdf");
}

TEST_F(FilesScreenTest, AFolderRenameChoosesAllOfItsName) {
    mkdir("/sdcard/My.Photos");
    openFiles(work, "/sdcard");
    clickRow("My.Photos");
    press(Qt::Key_F2);
    FileNameSheet* sheet = nameSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(qobject_cast<QLineEdit*>(sheet->field()->editor())->selectedText(), "My.Photos");
    typeName("My.Photos");   // the same name: nothing is sent
    // Gives a request sent by mistake the chance to show up before the count is checked.
    drainEvents();
    EXPECT_TRUE(fileRequests("rename").isEmpty());
}

// One 405 answer tells the screen that the service cannot edit files, and it then withdraws every
// edit, not just the rename. Downloads, uploads and refreshing remain.
TEST_F(FilesScreenTest, AnUnsupportedRenameTakesEveryEditAwayForTheScreensLife) {
    standin().script("POST", "/v1/devices/" + work + "/files/rename", QJsonArray{refusal(405, "method_not_allowed", "Not here.")});
    // Filled beforehand, so that Paste here is on offer first and its absence later is due to the
    // refusal rather than to an empty clipboard.
    state.files().setFileClipboard(FileClipboard{work, {"/sdcard/Music"}, false});
    openFiles(work, "/sdcard/Download");
    EXPECT_TRUE(control("Paste here"));
    clickRow("report.pdf");
    EXPECT_TRUE(control("Rename"));
    press(Qt::Key_F2);
    typeName("new.pdf");
    ASSERT_TRUE(waitUntil([&] { return toastText() == FilesScreen::unavailableText; }));
    waitListed();
    EXPECT_FALSE(screen->editsAvailable());
    clock->advance(std::chrono::milliseconds(FilesScreen::doubleClickMs));   // a click, not the second of a double click
    clickRow("report.pdf");
    for (const char* gone : {"Copy", "Cut", "Rename", "Delete"}) EXPECT_FALSE(control(gone)) << gone;
    EXPECT_TRUE(control("Download"));
    // These keys are passed on instead of being kept without effect, unlike Ctrl+V over another
    // phone's clipboard, where editing as such is available.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_C, Qt::ControlModifier}, std::pair{Qt::Key_X, Qt::ControlModifier},
                                         std::pair{Qt::Key_V, Qt::ControlModifier}, std::pair{Qt::Key_Delete, Qt::NoModifier},
                                         std::pair{Qt::Key_F2, Qt::NoModifier}})
        EXPECT_EQ(press(key, modifiers), std::make_pair(false, false)) << key;
    FileRow* report = row("report.pdf");
    QTest::mouseClick(report, Qt::RightButton, {}, report->rect().center());
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    EXPECT_EQ(rowLabels(), QStringList{"Download"});
    closeMenu();
    press(Qt::Key_Escape);
    EXPECT_TRUE(chosenNames().isEmpty());
    // Looked at with nothing chosen, the same state in which Paste here was on offer at the start.
    EXPECT_FALSE(control("New folder"));
    EXPECT_FALSE(control("Paste here"));
    EXPECT_EQ(press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier), std::make_pair(false, false));
    QTest::mouseClick(screen->list()->viewport(), Qt::RightButton, {}, QPoint(20, screen->list()->viewport()->height() - 5));
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    EXPECT_EQ(rowLabels(), (QStringList{"Upload files", "Upload a folder", "Refresh"}));
    closeMenu();
    EXPECT_EQ(press(Qt::Key_F5), std::make_pair(true, true));   // back from the menu, the keys are the list's
    // A new screen offers them again.
    closeModals();
    // What was learned from the refusal is held by the screen and ends with it. The scripted
    // refusal was a single answer, so the service is given a fresh chance.
    openFiles(work, "/sdcard/Download");
    EXPECT_TRUE(control("New folder"));
}

TEST_F(FilesScreenTest, ANetworkFailureOffersTryAgainWhichRepeatsTheSameRename) {
    // Two requests lose their connection without an answer; both drops have to be used up before
    // the rename can go through.
    standin().script("POST", "/v1/devices/" + work + "/files/rename", QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"drop", true}}});
    openFiles(work, "/sdcard/Download");
    clickRow("report.pdf");
    press(Qt::Key_F2);
    typeName("again.pdf");
    ASSERT_TRUE(waitUntil([&] { return toast() && toast()->action(); }));
    EXPECT_EQ(toast()->action()->faceText(), "Try again");
    // Waits until the screen is no longer busy, since a change asked for while another runs may be
    // dropped, as the next test shows for deleting.
    waitListed();
    click(toast()->action());
    ASSERT_TRUE(waitUntil([&] { return chosenNames() == QStringList{"again.pdf"}; }));
    EXPECT_EQ(shownNames(), (QStringList{"again.pdf", "archive.tar.gz"}));
    // The last request carries the name typed the first time: Try again repeats it without opening
    // the sheet anew.
    EXPECT_EQ(fileRequests("rename").last()["body"].toObject()["name"], "again.pdf");
}

TEST_F(FilesScreenTest, ASecondDeleteWhileOneRunsIsDropped) {
    standin().control("files", QJsonObject{{"device_id", work}, {"hold", true}});
    openFiles(work, "/sdcard/Download");
    clickRow("report.pdf");
    press(Qt::Key_Delete);
    confirm();
    ASSERT_TRUE(waitUntil([&] { return fileRequests("delete").size() == 1; }));
    EXPECT_TRUE(screen->busy());
    clickRow("archive.tar.gz");
    press(Qt::Key_Delete);
    // The second question can still be answered; it is the delete behind it that is dropped,
    // because the screen is busy.
    confirm();
    drainEvents();
    standin().advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy() && shownNames() == QStringList{"archive.tar.gz"}; }));
    // A second request would have removed archive.tar.gz too. Dropped means not queued either:
    // nothing follows after the first has finished.
    EXPECT_EQ(fileRequests("delete").size(), 1);
}

TEST_F(FilesScreenTest, TheEntryMenuOffersWhatTheTargetsAllow) {
    openFiles(work, "/sdcard");
    clickRow("DCIM");
    clickRow("Music", Qt::ControlModifier);
    clickRow("Podcasts", Qt::ControlModifier);
    FileRow* music = row("Music");
    // The row pressed is one of the three chosen, so the menu speaks for all of them and leaves
    // out Open and Rename, which need a single target.
    QTest::mouseClick(music, Qt::RightButton, {}, music->rect().center());
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    EXPECT_EQ(rowLabels(), (QStringList{"Download", "Copy", "Cut", "Delete"}));
    // The menu alone: closing every modal element would close the file manager's panel too.
    closeMenu();
    FileRow* documents = row("Documents");
    QTest::mouseClick(documents, Qt::RightButton, {}, documents->rect().center());
    ASSERT_TRUE(waitUntil([&] { return menu() != nullptr; }));
    // A right press on a row outside the choice makes that row the whole choice, so the menu never
    // acts on entries other than the one pointed at.
    EXPECT_EQ(chosenNames(), QStringList{"Documents"});
    EXPECT_EQ(rowLabels(), (QStringList{"Open", "Download", "Copy", "Cut", "Rename", "Delete"}));
    choose("Open");
    waitListed();
    EXPECT_EQ(screen->folder(), "/sdcard/Documents");
}

}  // namespace
}  // namespace test

namespace test {
namespace {

TEST_F(FilesTest, APhoneThatLeavesTheAccountTakesItsFileManagerWithIt) {
    openFiles(work, "/sdcard/Download");
    // Deleted elsewhere: the next read of the list finds it gone.
    run(api.deleteDevice(work));
    // A refresh already running may have asked for the list before the deletion. Letting it end
    // first makes sure the next one reads a list without the phone.
    ASSERT_TRUE(waitUntil([&] { return !state.phones().refreshingDevices(); }));
    run(state.phones().refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return !screen; }));
    // The person is told why the file manager closed, as the deletion was not made from this
    // window.
    EXPECT_EQ(toastText(), beingDeletedMessage);
}

}  // namespace
}  // namespace test
