#pragma once

#include "files/file_item.h"
#include "widgets/row_pool.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>

#include <functional>
#include <vector>

class AppCheckbox;
class QMouseEvent;

// One row of the file list: check box, icon tile, name, and size and time in columns (wide) or
// under the name (narrow). Rows exist only for the entries in view and are handed other
// entries as the list scrolls.
class FileRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int sizeColumn = 110;
    static constexpr int modifiedColumn = 140;
    static constexpr int sidePadding = 12;
    static constexpr int checkboxSize = 18;
    static constexpr int tileSize = 32;
    static constexpr qreal cutOpacity = 0.45;
    static constexpr qreal hoverAlpha = 0.04;
    static constexpr int gap = 12;
    // Where the name starts: after the box and the icon tile.
    static constexpr int nameLeft() { return sidePadding + checkboxSize + gap + tileSize + gap; }

    struct Handlers {
        std::function<void(int index, Qt::KeyboardModifiers modifiers)> click;
        std::function<void(int index)> toggle;
        std::function<void(int index, const QPoint& globalPosition)> menu;
    };

    FileRow(const Handlers& handlers, QWidget* parent);

    void setEntry(int index, const FileItem& item, bool selected, bool cut, bool wide);
    int index() const { return index_; }
    const QString& path() const { return path_; }
    AppCheckbox* checkbox() const { return checkbox_; }

    // "<name>, folder", else "<name>, " and the size and date line.
    static QString label(const FileItem& item);
    // The size, then " · " and the date when there is a time; "" for a folder.
    static QString detailLine(const FileItem& item);
    // The wide layout's Modified cell: the date and the time, "" without a time.
    static QString modifiedText(const FileItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pressed(QMouseEvent* event);

    const Handlers& handlers_;
    AppCheckbox* checkbox_;
    const FileItem* item_ = nullptr;
    QString path_;
    int index_ = -1;
    bool selected_ = false;
    bool cut_ = false;
    bool wide_ = true;
    bool hovered_ = false;
};

// The scrolling list of a folder's shown entries, one painted row per entry in view. The
// screen owns the entries and the choice; the list is told what to show and reports clicks.
class FileList : public QScrollArea {
    Q_OBJECT
public:
    FileList(FileRow::Handlers handlers, QWidget* parent = nullptr);

    struct Shown {
        const std::vector<FileItem>* items = nullptr;
        const std::vector<int>* order = nullptr;   // indices into items, in shown order
        const QSet<QString>* selection = nullptr;
        const QSet<QString>* cut = nullptr;         // paths drawn faded
        bool wide = true;
    };
    // Shows `shown` (whose containers must outlive the next call) and lays out the rows in view.
    void setShown(const Shown& shown);
    // Repaints the rows in view after a change of the choice or the cut marks.
    void refreshRows();

    int rowHeight() const;
    // The rows that exist now (in view), by path: the marquee's items.
    QHash<QString, QWidget*> rowsByPath() const;
    QList<FileRow*> rows() const;
    QWidget* canvas() const { return canvas_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layRows();

    FileRow::Handlers handlers_;
    QWidget* canvas_;
    Shown shown_;
    RowPool<FileRow> pool_;
};
