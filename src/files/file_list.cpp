/*
 * Shows a listing of any length with only the row widgets its viewport needs. The list gives its
 * canvas the height of all entries, so the scroll bar covers them all, and layRows() hands the
 * entries in view to pooled rows; new content, scrolling and resizing all lead there. A row paints
 * its entry itself and reports clicks, menus and checkbox changes by position, leaving the outcome
 * to the handlers. It keeps the address of its item, so the items must stay in place while rows
 * show them.
 */
#include "files/file_list.h"

#include "models/file_kind.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/density.h"
#include "theme/icon_painter.h"
#include "util/fmt.h"
#include "widgets/app_checkbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// File names are the user's or the phone's apps': a long one is cut, the row keeps its columns.
constexpr auto nameElision = AppTextStyle::Elision::byDesign;
constexpr int tileRadius = 8;
constexpr int tileIcon = 18;


const IconSpec& iconFor(const FileItem& item) {
    // Tested before the name, so a folder named like a picture still gets the folder icon.
    if (item.dir) return AppIcons::folder;
    switch (fileKindFor(item.name)) {
    case FileKind::image:
        return AppIcons::image;
    case FileKind::audio:
        return AppIcons::music;
    case FileKind::document:
        break;
    }
    return AppIcons::document;
}

}  // namespace

// ---- FileRow

FileRow::FileRow(const Handlers& handlers, QWidget* parent)
    : QWidget(parent),
      handlers_(handlers),
      checkbox_(new AppCheckbox(false, [this](bool) {
          // The index is read when the box is used, not when the row is made, so a reused row
          // reports the entry it shows now.
          if (handlers_.toggle && index_ >= 0) handlers_.toggle(index_);
      }, checkboxSize, QString(), this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

QString FileRow::modifiedText(const FileItem& item) {
    if (!item.modTime) return {};
    return Fmt::date(*item.modTime) + QStringLiteral(", ") + Fmt::clock(*item.modTime);
}

QString FileRow::detailLine(const FileItem& item) {
    if (item.dir) return {};
    QString line = Fmt::bytes(item.size);
    if (item.modTime) line += QStringLiteral(" · ") + Fmt::date(*item.modTime);
    return line;
}

QString FileRow::label(const FileItem& item) {
    // A folder has no detail line; without this case its name would end in a bare comma.
    if (item.dir) return item.name + QStringLiteral(", folder");
    return item.name + QStringLiteral(", ") + detailLine(item);
}

void FileRow::setEntry(int index, const FileItem& item, bool selected, bool cut, bool wide) {
    // Compared before the fields are overwritten. Scrolling passes through here for each row in
    // view, and a row that keeps its entry and its state is not repainted.
    const bool changed = item_ != &item || index_ != index || selected_ != selected || cut_ != cut || wide_ != wide;
    index_ = index;
    if (item_ != &item || path_ != item.path) {
        item_ = &item;
        path_ = item.path;
        setAccessibleName(label(item));
        checkbox_->setSemanticLabel(QStringLiteral("Choose ") + item.name);
    }
    selected_ = selected;
    cut_ = cut;
    wide_ = wide;
    checkbox_->setValue(selected);
    const QSize box = checkbox_->sizeHint();
    // Centres the box in its column, as its size hint may differ from the column's width. This
    // uses the row's height, so the row must have its geometry before it gets its entry.
    checkbox_->setGeometry(sidePadding + (checkboxSize - box.width()) / 2, (height() - box.height()) / 2, box.width(),
                           box.height());
    if (isHidden()) show();
    if (changed) update();
}

void FileRow::paintEvent(QPaintEvent*) {
    if (!item_) return;
    const FileItem& item = *item_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover, and hover shows only in the wide layout; that is why entering and
    // leaving repaint wide rows only.
    if (selected_) p.fillRect(rect(), AppColors::accentSoft());
    else if (hovered_ && wide_) p.fillRect(rect(), AppColors::withAlpha(AppColors::textPrimary(), hoverAlpha));
    // Set after the ground is filled, so a selected row keeps its full colour while the tile, the
    // icon and the texts fade. The checkbox is a widget of its own and does not fade.
    if (cut_) p.setOpacity(cutOpacity);

    int x = sidePadding + checkboxSize + gap;
    const QRectF tile(x, (height() - tileSize) / 2.0, tileSize, tileSize);
    p.setPen(Qt::NoPen);
    p.setBrush(item.dir ? AppColors::accentSoft() : AppColors::surface2());
    p.drawRoundedRect(tile, tileRadius, tileRadius);
    const QRectF icon(tile.center().x() - tileIcon / 2.0, tile.center().y() - tileIcon / 2.0, tileIcon, tileIcon);
    IconPainter::paint(p, iconFor(item), icon, item.dir ? AppColors::accent() : AppColors::textSecondary());
    x += tileSize + gap;

    // The wide columns are taken off the right edge one by one, and the name gets what remains, at
    // least 0 in a very narrow row.
    int right = width() - sidePadding;
    if (wide_) {
        const AppTextStyle small = AppText::bodySm().withColor(AppColors::textSecondary());
        const QRectF modified(right - modifiedColumn, 0, modifiedColumn, height());
        small.drawLine(p, modified, modifiedText(item), Qt::AlignRight | Qt::AlignVCenter);
        right -= modifiedColumn;
        const QRectF size(right - sizeColumn, 0, sizeColumn, height());
        // A folder leaves this column blank, but its width is still taken off, so names end at the
        // same place in every row.
        if (!item.dir) small.drawLine(p, size, Fmt::bytes(item.size), Qt::AlignRight | Qt::AlignVCenter);
        right -= sizeColumn + gap;
        const AppTextStyle name = AppText::body().withColor(AppColors::textPrimary());
        name.drawLine(p, QRectF(x, 0, std::max(0, right - x), height()), item.name, Qt::AlignLeft | Qt::AlignVCenter, nameElision);
        return;
    }
    const AppTextStyle name = AppText::body().withColor(AppColors::textPrimary());
    const QString detail = detailLine(item);
    if (detail.isEmpty()) {
        name.drawLine(p, QRectF(x, 0, std::max(0, right - x), height()), item.name, Qt::AlignLeft | Qt::AlignVCenter, nameElision);
        return;
    }
    const AppTextStyle small = AppText::bodyXs().withColor(AppColors::textSecondary());
    const qreal lines = name.lineHeight() + small.lineHeight();
    // Centres both lines as one block: with lines of 20 and 16 in a row 56 high, the name starts
    // at 10 and the detail at 30.
    const qreal top = (height() - lines) / 2;
    name.drawLine(p, QRectF(x, top, std::max(0, right - x), name.lineHeight()), item.name, Qt::AlignLeft | Qt::AlignVCenter,
                  nameElision);
    small.drawLine(p, QRectF(x, top + name.lineHeight(), std::max(0, right - x), small.lineHeight()), detail);
}

// Acts on the press, not the release. The modifiers are passed on uninterpreted, and the menu gets
// its position in screen coordinates.
void FileRow::pressed(QMouseEvent* event) {
    if (index_ < 0) return;
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (handlers_.click) handlers_.click(index_, event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        event->accept();
        if (handlers_.menu) handlers_.menu(index_, event->globalPosition().toPoint());
    }
}

void FileRow::mousePressEvent(QMouseEvent* event) { pressed(event); }

// Qt sends the second press of a quick pair as a double click: it is a click all the same, and
// the click itself tells a double click by the clock. A right one opens no second menu.
void FileRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed(event);
    else event->accept();
}

void FileRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    if (wide_) update();
}

void FileRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    if (wide_) update();
}

// ---- FileList

FileList::FileList(FileRow::Handlers handlers, QWidget* parent)
    : QScrollArea(parent),
      handlers_(std::move(handlers)),
      canvas_(new QWidget),
      pool_([this] { return new FileRow(handlers_, canvas_); }) {
    setFrameShape(QFrame::NoFrame);
    // layRows() sets the canvas size itself; letting the scroll area resize it would undo the
    // height that stands for all entries.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setClearWidget(this, canvas_);
    // Scrolling only moves the canvas, so the rows have to be given the entries that came into
    // view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layRows(); });
}

// One height for all rows in a layout, which lets layRows() find the entries in view by division.
// Narrow rows use the tall one, as they may carry a second line.
int FileList::rowHeight() const { return shown_.wide ? int(Density::row) : Density::rowTall; }

void FileList::setShown(const Shown& shown) {
    shown_ = shown;
    layRows();
}

// Looks up selection and cut state again for the rows in view; setEntry() then repaints those that
// differ.
void FileList::refreshRows() { layRows(); }

void FileList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layRows();
}

void FileList::layRows() {
    // No order counts as an empty list: no row is taken, and the items are not touched.
    const int count = shown_.order ? int(shown_.order->size()) : 0;
    const int rowH = rowHeight();
    const int width = viewport()->width();
    const QSize canvasSize(width, count * rowH);
    // Done before the scroll position is read, since a shorter canvas can pull that position back.
    // The scroll bar's signal may then call this method again, and the comparison keeps that inner
    // call from resizing once more.
    if (canvas_->size() != canvasSize) canvas_->resize(canvasSize);
    const int top = verticalScrollBar()->value();
    const int first = std::clamp(top / rowH, 0, count);
    // The extra row covers one cut by the lower edge. With rows 40 high, a position of 100 and a
    // viewport of 200, first is 2 and last is 8, so rows 2 to 7 are laid. The lower bound keeps
    // the difference from going negative.
    const int last = std::clamp((top + viewport()->height()) / rowH + 1, first, count);
    const std::vector<FileRow*> rows = pool_.take(size_t(last - first));
    for (size_t i = 0; i < rows.size(); ++i) {
        FileRow* row = rows[i];
        const int index = first + int(i);
        // The order holds indices into the items. The index a row reports is its place in the
        // order, not the item's own index.
        const FileItem& item = (*shown_.items)[size_t((*shown_.order)[size_t(index)])];
        const QRect place(0, index * rowH, width, rowH);
        if (row->geometry() != place) row->setGeometry(place);
        row->setEntry(index, item, shown_.selection && shown_.selection->contains(item.path),
                  shown_.cut && shown_.cut->contains(item.path), shown_.wide);
    }
}

// Covers only the entries that have a row at the moment; a path scrolled out of view is missing.
QHash<QString, QWidget*> FileList::rowsByPath() const {
    QHash<QString, QWidget*> rows;
    for (FileRow* row : pool_.shown()) rows.insert(row->path(), row);
    return rows;
}

QList<FileRow*> FileList::rows() const {
    QList<FileRow*> shown = pool_.shown();
    // Sorting by index makes the result run from top to bottom, whatever order the pool keeps its
    // rows in.
    std::sort(shown.begin(), shown.end(), [](FileRow* a, FileRow* b) { return a->index() < b->index(); });
    return shown;
}
