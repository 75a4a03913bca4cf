/*
 * Lets the user choose a support attachment and previews the chosen one. Picking waits on a menu,
 * then on the dialog for the chosen kind; a file that cannot be used surfaces as an exception,
 * which chooseSupportAttachment turns into a message. AttachmentPicker holds the bytes and the
 * name and remakes its child widgets from them whenever they change. Its buttons only run the
 * callbacks it was given, so the preview changes through setAttachment alone.
 */
#include "support/support_attachments.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/document_types.h"
#include "util/fmt.h"
#include "widgets/account_avatar.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_menu.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The menu carries these as ints, and the answer is compared with the same casts.
enum class AttachKind { photo, file };

constexpr qreal attachMenuWidth = 220;
const QString photoDialogTitle = QStringLiteral("Attach a picture");

constexpr qreal badgeRadius = 10;
constexpr qreal badgeIconSize = 20;
constexpr int badgeLabelMax = 4;
constexpr qreal boxRadius = 16;
constexpr int boxPadding = 10;
constexpr int previewGap = 11;
constexpr qreal attachButtonHeight = 44;
constexpr qreal removeBoxSize = 34;
constexpr qreal removeIconSize = 15;
constexpr qreal thumbnailIconSize = 20;

// A picture cut to fill a rounded square, decoded on a worker; a picture icon on a plain square
// until then, and for bytes that cannot be shown.
class AttachmentThumbnail final : public QWidget {
public:
    explicit AttachmentThumbnail(const QByteArray& bytes) {
        setFixedSize(FileBadge::side, FileBadge::side);
        // The picture is decoded at device pixels to stay sharp: at a ratio of 1.25 the 44-wide
        // square needs 55 pixels, at 1.1 it needs 48.4, rounded up to 49. The ratio is kept at 1
        // or more, also when there is no application object.
        const qreal ratio = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
        const int side = int(std::ceil(FileBadge::side * ratio));
        // As a child of the thumbnail the watcher dies with it, so a decode that ends later has no
        // widget to call back into.
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, ratio] {
            watcher->deleteLater();
            picture_ = watcher->result();
            // Marks the pixels as device pixels, matching the ratio the side was computed with.
            picture_.setDevicePixelRatio(ratio);
            update();
        });
        // Set after the connection, so that a decode that finishes at once is still reported. The
        // task stores its own copy of the bytes, as the reference may not last until the worker
        // runs.
        watcher->setFuture(QtConcurrent::run(decodeCovering, bytes, side));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(rect());
        QPainterPath clip;
        clip.addRoundedRect(square, badgeRadius, badgeRadius);
        // Both the picture and the placeholder are plain squares; the clip is what rounds their
        // corners.
        p.setClipPath(clip);
        // A null picture means the decode is still running or gave nothing, and both cases fall
        // through to the placeholder.
        if (!picture_.isNull()) {
            p.drawImage(square, picture_);
            return;
        }
        p.fillRect(square, AppColors::surface2());
        const QRectF icon(square.center() - QPointF(thumbnailIconSize, thumbnailIconSize) / 2,
                          QSizeF(thumbnailIconSize, thumbnailIconSize));
        IconPainter::paint(p, AppIcons::image, icon, AppColors::textMuted());
    }

private:
    QImage picture_;
};

}  // namespace

QCoro::Task<std::optional<PickedImage>> pickSupportAttachment(QWidget* context) {
    if (!context) co_return std::nullopt;
    const QPointer<QWidget> caller(context);
    const QList<AppMenuEntry> entries = {
        AppMenuEntry::action(QStringLiteral("Photo"), int(AttachKind::photo), &AppIcons::image),
        AppMenuEntry::action(QStringLiteral("File"), int(AttachKind::file), &AppIcons::document),
    };
    const QVariant chosen = co_await showAppMenuUnder(context, context, entries, attachMenuWidth);
    // An invalid answer is a dismissed menu. The caller is checked too, since it may have been
    // destroyed while the menu was open and the dialogs are opened from it.
    if (!chosen.isValid() || !caller) co_return std::nullopt;
    if (chosen.toInt() == int(AttachKind::photo)) co_return co_await pickUploadImage(caller, photoDialogTitle);
    co_return co_await pickSupportDocument(caller);
}

QCoro::Task<AttachmentChoice> chooseSupportAttachment(QWidget* context) {
    try {
        // The await has to stand inside the try, because the coroutine's exception is rethrown at
        // this point. Exceptions of other types pass on to the caller.
        co_return AttachmentChoice{co_await pickSupportAttachment(context), std::nullopt};
    } catch (const PickImageException& failure) {
        co_return AttachmentChoice{std::nullopt, failure.message()};
    }
}

// ---- FileBadge

FileBadge::FileBadge(const QString& fileName, QWidget* parent) : QWidget(parent), label_(labelOf(fileName)) {
    setFixedSize(side, side);
    setAccessibleName(fileName);
}

QString FileBadge::labelOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name without a dot has no extension. Without this test, mid(dot + 1) would start at 0 and
    // a file called "log" would get the badge "LOG".
    if (dot < 0) return {};
    const QString extension = fileName.mid(dot + 1).toUpper();
    // Counted in code points, so a character stored as a surrogate pair counts once. "report.pdf"
    // gives "PDF" with 3 and is shown; "notes." gives 0 and "a.markdown" gives 8, so both fall
    // back to the icon.
    const qsizetype length = extension.toUcs4().size();
    return length >= 1 && length <= badgeLabelMax ? extension : QString();
}

void FileBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface2());
    p.drawRoundedRect(square, badgeRadius, badgeRadius);
    if (label_.isEmpty()) {
        const QRectF icon(square.center() - QPointF(badgeIconSize, badgeIconSize) / 2, QSizeF(badgeIconSize, badgeIconSize));
        IconPainter::paint(p, AppIcons::document, icon, AppColors::textSecondary());
        return;
    }
    AppText::monoSm().withColor(&AppColors::textPrimary).drawLine(p, square, label_, Qt::AlignCenter);
}

// ---- AttachmentPicker

AttachmentPicker::AttachmentPicker(std::optional<QByteArray> bytes, QString name, PickAction onPick,
                                   RemoveAction onRemove, QWidget* parent)
    : QWidget(parent), bytes_(std::move(bytes)), name_(std::move(name)), onPick_(std::move(onPick)),
      onRemove_(std::move(onRemove)) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    rebuild();
}

void AttachmentPicker::setAttachment(std::optional<QByteArray> bytes, QString name) {
    // Setting the same attachment again keeps the present widgets, which avoids another decode and
    // a flash of the placeholder.
    if (bytes == bytes_ && name == name_) return;
    bytes_ = std::move(bytes);
    name_ = std::move(name);
    rebuild();
}

bool AttachmentPicker::showsAsDocument(const QByteArray& bytes, const QString& name) {
    // The content is asked before the name: bytes recognised as an image show as a picture
    // whatever the name says. When neither is recognised the answer is false, and the thumbnail
    // takes the bytes.
    return !imageTypeOf(bytes) && documentTypeOf(name).has_value();
}

QString AttachmentPicker::nameText() const { return nameLabel_ ? nameLabel_->text() : QString(); }
QString AttachmentPicker::sizeText() const { return sizeLabel_ ? sizeLabel_->text() : QString(); }

void AttachmentPicker::rebuild() {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // Taking an item out of the layout leaves its widget a visible child of this one, so each is
    // hidden at once. Deletion is deferred because a rebuild can be triggered from the click of
    // the very button being removed. The layout item belongs to this loop and is deleted directly.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old parts are now waiting for deletion. Clearing the pointers keeps the accessors from
    // handing them out and leaves null for the parts the new state does not have.
    attach_ = nullptr;
    remove_ = nullptr;
    badge_ = nullptr;
    nameLabel_ = nullptr;
    sizeLabel_ = nullptr;

    if (!bytes_) {
        layout->setContentsMargins(0, 0, 0, 0);
        attach_ = new SecondaryButton(attachLabel, [this] {
            // The button passes itself, so the menu has a widget to open under.
            if (onPick_) onPick_(attach_);
        }, this);
        attach_->setIcon(&AppIcons::plus);
        attach_->setButtonHeight(attachButtonHeight);
        layout->addWidget(attach_);
        // The bordered box is painted by this widget and not by a child, so a change between the
        // two states needs its own repaint.
        update();
        return;
    }

    layout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    if (showsAsDocument(*bytes_, name_)) {
        badge_ = new FileBadge(name_, this);
        layout->addWidget(badge_, 0, Qt::AlignVCenter);
    } else {
        layout->addWidget(new AttachmentThumbnail(*bytes_), 0, Qt::AlignVCenter);
    }
    layout->addSpacing(previewGap);
    // The name and size share one wrapper, so the clearing loop removes both labels by deleting
    // it.
    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    nameLabel_ = new StyledText(name_, [] { return AppText::labelStrong(); }, false, texts);
    sizeLabel_ = new StyledText(Fmt::bytes(bytes_->size()), [] { return AppText::caption().withColor(&AppColors::textMuted); },
                                false, texts);
    column->addWidget(nameLabel_);
    column->addWidget(sizeLabel_);
    // The stretch gives the texts all the spare width, which keeps the remove button at the right
    // edge.
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    remove_ = new AppIconButton(AppIcons::close, [this] {
        if (onRemove_) onRemove_();
    }, removeLabel, removeBoxSize, removeIconSize, {}, this);
    // With no border or ground of its own, the button lets the box behind it show through.
    remove_->setBorderColor(std::nullopt);
    remove_->setBackground(Qt::transparent);
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    update();
}

void AttachmentPicker::paintEvent(QPaintEvent*) {
    // Without an attachment only the attach button is shown, and it needs no box around it.
    if (!bytes_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::border(), 1));
    p.setBrush(AppColors::surface1());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, boxRadius, boxRadius);
}
