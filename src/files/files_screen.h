#pragma once

#include "files/file_item.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiException;
class ApiFileOpResult;
class AppCheckbox;
class AppIconButton;
class AppState;
class FileBarAction;
class FileList;
struct FileTransfer;
class FileNotice;
class FileSortHead;
class MarqueeSelection;
class PaneToolbar;
class QHBoxLayout;
class QKeyEvent;
class QScrollArea;
class QStackedLayout;
class SharedText;
class Spinner;
class StyledText;
class ToolbarButton;
class ToolbarSearch;
class TransfersPanel;
struct IconSpec;
struct ToastOptions;

// The file manager of one phone: its storage under "/sdcard" folder by folder, with crumbs, Up,
// sort and filter, a desktop-style choice by mouse and keys, the entry and folder menus, copy and
// cut into the process's file clipboard, paste, rename, new folder and delete. One change runs at
// a time; the folder is read again after each. Opened in a side panel ("Close files") and as the
// Files page of the phone viewer's side panel.
class FilesScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString root = QStringLiteral("/sdcard");
    static constexpr int narrowBelow = 640;
    static constexpr qint64 doubleClickMs = 420;
    static constexpr int filterWidth = 200;

    // Texts of the load failures and the refusal of an unsupported change.
    static inline const QString notRunningText = QStringLiteral("The phone is not running. Start it to see its files.");
    static inline const QString goneText = QStringLiteral("That folder is not there any more.");
    static inline const QString tooLargeText =
        QStringLiteral("This folder has too much in it to list here. Open one of its folders instead.");
    static inline const QString unavailableText =
        QStringLiteral("This phone cannot do that yet. It comes with an update to its server.");
    static inline const QString nameRule = QStringLiteral("A name cannot be empty or have a / in it");

    // `browsePath` is read once: a new start folder needs a new screen.
    FilesScreen(QString deviceId, std::optional<QString> browsePath = std::nullopt, QWidget* parent = nullptr);
    ~FilesScreen() override;

    const QString& deviceId() const { return deviceId_; }
    // The folder shown.
    const QString& folder() const { return path_; }
    // The folder a start path opens: itself when it is "/sdcard" or below it by its text, else
    // "/sdcard". Nothing is cleaned: the phone resolves its own paths.
    static QString folderFor(const std::optional<QString>& browsePath);
    // The crumbs of a folder: ("Internal storage", "/sdcard"), then one per segment below it.
    static QList<std::pair<QString, QString>> crumbsOf(const QString& path);
    // The error a failed listing shows.
    static QString loadErrorText(const ApiException& error);
    // The part of a name a rename starts with chosen: up to its last "." unless it is a folder.
    static int renameSelection(const QString& name, bool folder);
    // Whether a name sheet takes `text`, and the name it gives.
    static std::optional<QString> acceptedName(const QString& text);
    // "<name> was not <verb>: <message>" or "<n> items were not <verb>. <name>: <message>";
    // none when nothing failed.
    static std::optional<QString> failureReport(const ApiFileOpResult& result, const QString& verb);
    static QString countText(int n);

    // What the screen shows now.
    bool atRoot() const { return path_ == root; }
    QStringList shownPaths() const;
    QStringList chosenPaths() const;
    const std::optional<QString>& anchor() const { return anchor_; }
    const std::optional<QString>& error() const { return error_; }
    bool loading() const { return !entries_ && !error_; }
    // A listing is on its way, also one read again behind the listing shown.
    bool reading() const { return answered_ != generation_; }
    bool busy() const { return action_.busy(); }
    bool editsAvailable() const { return !editsUnavailable_; }
    bool narrow() const { return narrow_; }
    FileSort sortColumn() const { return sort_; }
    bool ascending() const { return ascending_; }
    FileList* list() const { return list_; }
    TransfersPanel* transfers() const { return transfers_; }

    // Opens a folder: the choice, anchor and filter start afresh.
    void open(const QString& path);
    void up();
    // Reads the folder again; with `select` the listing stays while it loads and the choice
    // becomes those of its paths that are there, unless the choice changed meanwhile.
    void load(std::optional<QSet<QString>> select = std::nullopt);
    void sortBy(FileSort column);
    void setFilter(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A change on the phone: the request, over values taken up front, then what the screen makes
    // of its answer (or nothing).
    using Applied = std::function<void()>;
    using Operation = std::function<QCoro::Task<Applied>()>;

    // ---- Screen (files_screen.cpp)
    void build();
    QWidget* buildPathBar();
    QWidget* buildHeads();
    void rebuild();
    void refresh();
    void refreshBars();
    void refreshCrumbs();
    void refreshList();
    // Shows one page of the list area; the area keeps the keyboard focus it had.
    void showPage(QWidget* page);
    void reshow();
    void run(Operation operation, std::optional<QSet<QString>> select);
    void failed(const ApiException& error, std::function<void()> retry);
    void say(const QString& text, const IconSpec* icon = nullptr, std::optional<QColor (*)()> accent = std::nullopt);
    void warn(const QString& text);
    AppState& state() const;
    bool clipboardHere() const;

    // ---- Choice and keys (files_screen_keys.cpp)
    std::vector<const FileItem*> chosen() const;
    std::vector<FileItem> chosenItems() const;
    void only(const FileItem& item);
    void toggle(const FileItem& item);
    void range(const FileItem& item);
    void selectAll();
    void clearSelection();
    void step(int delta, bool extend);
    void click(int index, Qt::KeyboardModifiers modifiers);
    void activate(const FileItem& item);
    // The action of the key table's first row that holds for `key`, or none.
    std::function<void()> keyAction(const QKeyEvent& key);
    void setSelection(QSet<QString> selection);

    // ---- Changes and menus (files_screen_ops.cpp)
    void menu(const QPoint& globalPosition, std::optional<int> index);
    void act(const QString& value, const std::vector<FileItem>& targets);
    void copy(const std::vector<FileItem>& entries, bool cut);
    void paste();
    void rename(const FileItem& item);
    void remove(std::vector<FileItem> entries);
    void newFolder();
    static QCoro::Task<std::optional<QString>> askName(QWidget* over, QString action, QString initial, QString label, QString title,
                                                std::optional<int> selectUpTo);
    void report(const ApiFileOpResult& result, const QString& verb);
    static QString hint(QChar letter);

    // ---- Transfers (files_screen_transfers.cpp)
    void download(const std::vector<FileItem>& entries);
    void downloadMany(std::vector<FileItem> entries);
    void saveOne(const FileItem& entry);
    void uploadFiles();
    void uploadFolder();
    // Uploads the files walked under the local folder `base` into one of its name here.
    void uploadWalked(const QString& base, const QStringList& files);
    void watchUploads();
    void uploadsMoved();

    const QString deviceId_;
    QString path_;
    quint64 generation_ = 0;
    quint64 answered_ = 0;              // the latest listing's generation once it is in
    std::shared_ptr<Cancellation> listing_;   // the listing in flight: the next one supersedes it
    std::optional<std::vector<FileItem>> entries_;
    std::vector<int> shown_;            // indices into entries_, in shown order
    std::optional<QString> error_;
    QSet<QString> selection_;
    std::optional<QString> anchor_;
    FileSort sort_ = FileSort::name;
    bool ascending_ = true;
    QString filter_;
    bool editsUnavailable_ = false;
    std::optional<std::pair<QString, qint64>> lastClick_;
    bool narrow_ = false;
    bool started_ = false;
    bool phoneGone_ = false;
    QSet<QString> cutHere_;            // paths drawn faded: a cut of this phone holds them
    std::vector<std::shared_ptr<FileTransfer>> watched_;   // uploads that reload the folder as they end
    QMetaObject::Connection watching_;

    PaneToolbar* toolbar_ = nullptr;
    ToolbarButton* leave_ = nullptr;
    StyledText* title_ = nullptr;
    StyledText* phoneName_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* folderBar_ = nullptr;
    QList<FileBarAction*> folderActions_;
    FileBarAction* newFolderAction_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    StyledText* chosenCount_ = nullptr;
    QWidget* allButton_ = nullptr;
    FileBarAction* downloadAction_ = nullptr;
    FileBarAction* copyAction_ = nullptr;
    FileBarAction* cutAction_ = nullptr;
    FileBarAction* renameAction_ = nullptr;
    FileBarAction* deleteAction_ = nullptr;
    AppIconButton* upButton_ = nullptr;
    QScrollArea* crumbScroll_ = nullptr;
    QWidget* crumbRow_ = nullptr;
    QHBoxLayout* crumbLayout_ = nullptr;
    QString crumbsFor_;
    ToolbarSearch* search_ = nullptr;
    SharedText* filterText_ = nullptr;   // the filter field's text
    QWidget* pasteBar_ = nullptr;
    StyledText* pasteText_ = nullptr;
    FileBarAction* pasteAction_ = nullptr;
    QWidget* heads_ = nullptr;
    AppCheckbox* allBox_ = nullptr;
    FileSortHead* nameHead_ = nullptr;
    FileSortHead* sizeHead_ = nullptr;
    FileSortHead* modifiedHead_ = nullptr;
    QWidget* busyLine_ = nullptr;
    QWidget* area_ = nullptr;            // the list area: holds the focus whichever page shows
    QStackedLayout* listStack_ = nullptr;
    FileNotice* notice_ = nullptr;
    QScrollArea* noticePage_ = nullptr;
    QWidget* spinnerBox_ = nullptr;
    FileList* list_ = nullptr;
    MarqueeSelection* marquee_ = nullptr;
    TransfersPanel* transfers_ = nullptr;
    ScreenAction action_{QStringLiteral("files")};   // the one change on the phone at a time
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// Opens the phone's file manager in a side panel; completes when the panel closes.
QCoro::Task<> openFiles(QWidget* context, QString deviceId);
