/*
 * Builds the scrolling view of one support conversation out of message bubbles, day separators and
 * an optional trailing widget. setMessages and setTrailing store their input and call rebuild,
 * which lays the column out anew but reuses the bubble of a message id it already has, so a
 * picture already fetched or decoded stays. Each bubble is told through present whether it opens
 * or closes a run and adjusts its corner, header, time and spacing. Attachments inside a bubble
 * fetch their own bytes through the support state, and their Lifetime member holds that work.
 * Bubble widths follow the window's width, set on rebuild and again on each resize.
 */
#include "support/support_transcript.h"

#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/support_area.h"
#include "support/photo_view.h"
#include "support/support_attachments.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "util/lifetime.h"
#include "widgets/press_scale.h"
#include "widgets/save_bytes.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// The label passed along with each asynchronous task started here.
const QString transcriptArea = QStringLiteral("support[transcript]");
const QString supportName = QStringLiteral("Orvane Cloud Support");

// A share of the window's width, not of the column's; setLimit applies it together with
// bubbleMaxWidth.
constexpr qreal bubbleWidthShare = 0.82;
constexpr int bubbleMaxWidth = 540;
constexpr qreal bubbleRadius = 14;
// Used for the corners on the author's side, where bubbles of one run meet.
constexpr qreal bubbleTightRadius = 4;
constexpr QMargins bubblePadding{12, 9, 12, 9};
constexpr int bubbleInnerGap = 8;
constexpr int bubbleHeaderGap = 4;
constexpr int timeGap = 4;
constexpr QSize pictureMax{280, 180};
constexpr QSize pictureMin{96, 72};
// The placeholder's size, used as long as no picture has been decoded.
constexpr QSize pictureBox{220, 90};
constexpr qreal pictureRadius = 14;
constexpr int fileRowGap = 10;
constexpr int fileRowMinWidth = 220;
constexpr qreal attachmentPressFactor = 0.98;
constexpr int separatorGap = 10;
constexpr QMargins separatorMargins{0, 10, 0, 14};
constexpr QMargins transcriptMargins{16, 16, 16, 8};

AppTextStyle mutedSmall() { return AppText::interfaceStyle(400, 11.5, 14, ColorRef(&AppColors::textMuted)); }
AppTextStyle bodyStyle() { return AppText::interfaceStyle(400, 14, 20, ColorRef(&AppColors::textPrimary)); }
AppTextStyle nameStyle() { return AppText::interfaceStyle(500, 13, 17, ColorRef(&AppColors::textPrimary)); }


// Walks clockwise from the end of the top left corner. Qt measures arc angles counterclockwise
// from three o'clock, so each corner sweeps by -90, and each arc's square has sides of twice the
// radius, placed so that the arc begins where the line before it ends.
QPainterPath bubblePath(const QRectF& box, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft) {
    QPainterPath path;
    path.moveTo(box.left() + topLeft, box.top());
    path.lineTo(box.right() - topRight, box.top());
    path.arcTo(QRectF(box.right() - 2 * topRight, box.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + topLeft);
    path.arcTo(QRectF(box.left(), box.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

// A picture sent with a message: fetched once when it comes without bytes, shown contained,
// opened full screen when pressed.
class AttachmentImage final : public PressScale {
public:
    AttachmentImage(QString ticketId, SupportAttachment attachment)
        : PressScale(attachmentPressFactor), ticketId_(std::move(ticketId)), attachment_(std::move(attachment)) {
        setObjectName(QStringLiteral("supportPicture"));
        spinner_ = new Spinner(20, &AppColors::accent, {}, this);
        bytes_ = attachment_.bytes;
        // True before load has run, so the placeholder shows the spinner and not the retry text
        // until the first show starts the fetch.
        loading_ = !bytes_;
        decode();
        refresh();
        AppScope::onFirstShow(this, [this] {
            // Tested again at this point because offerBytes may have delivered the picture between
            // construction and the first show.
            if (!bytes_) load();
        });
    }

    // Takes bytes that reach the message after this widget was built. Nothing happens when bytes
    // are already here or none are given, so present can call it on every update without decoding
    // the same picture again.
    void offerBytes(const std::optional<QByteArray>& bytes) {
        if (bytes_ || !bytes) return;
        bytes_ = bytes;
        loading_ = false;
        decode();
        refresh();
    }

    // The size follows the decoded picture within pictureMin and pictureMax. A picture of 1120 by
    // 360 at pixel ratio 1 is too wide and scales to 280 by 90. One of 100 by 900 scales to 20 by
    // 180 and is then widened to 96 by 180, which leaves empty ground at its sides.
    QSize faceSizeHint() const override {
        if (frame_.isNull()) return pictureBox;
        // Its own size, shrunk to fit when larger: a small picture is never blown up.
        QSize fitted = (QSizeF(frame_.size()) / frame_.devicePixelRatio()).toSize();
        if (fitted.width() > pictureMax.width() || fitted.height() > pictureMax.height())
            fitted = fitted.scaled(pictureMax, Qt::KeepAspectRatio);
        return fitted.expandedTo(pictureMin).boundedTo(pictureMax);
    }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(face, pictureRadius, pictureRadius);
        if (!frame_.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Contained and centred, never cropped to fill: in a face of 96 by 180, a picture of
            // 100 by 900 is drawn 20 wide with 38 px free on either side. The clip rounds the
            // face's corners, so such a narrow picture keeps its square ones.
            const QSizeF shown = QSizeF(frame_.size()).scaled(face.size(), Qt::KeepAspectRatio);
            const QRectF target(face.center() - QPointF(shown.width(), shown.height()) / 2, shown);
            painter.drawImage(target, frame_);
            painter.restore();
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::surface2());
        painter.drawPath(clip);
        // While loading only the plain ground is painted, as the spinner is a child widget that
        // draws itself on top.
        if (loading_) return;
        // Bytes without a frame mean the data was empty or could not be decoded. Another fetch is
        // not offered then; the retry text is kept for a fetch that brought nothing.
        const QString text = bytes_ ? QStringLiteral("Photo attached") : QStringLiteral("Picture didn't load · tap to retry");
        const AppTextStyle style = mutedSmall();
        if (!bytes_) {
            // The icon ends 2 px above the centre and the text starts 2 px below it, so the pair
            // sits around the middle with 4 px between them.
            const QRectF icon(face.center().x() - 9, face.center().y() - 20, 18, 18);
            IconPainter::paint(painter, AppIcons::image, icon, AppColors::textMuted());
            style.drawLine(painter, QRectF(face.left() + 8, face.center().y() + 2, face.width() - 16, style.lineHeight()), text,
                           Qt::AlignCenter);
        } else {
            style.drawLine(painter, face.adjusted(8, 0, -8, 0), text, Qt::AlignCenter);
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        PressScale::resizeEvent(event);
        // The spinner is in no layout, so it has to be centred by hand whenever the size changes.
        const QSize side = spinner_->sizeHint();
        spinner_->setGeometry(QRect(rect().center() - QPoint(side.width() / 2, side.height() / 2), side));
    }

private:
    // Runs on the first show and again on each retry tap. Setting loading_ and refreshing before
    // the request starts removes the tap action, so a second tap cannot start a second fetch.
    void load() {
        loading_ = true;
        refresh();
        life_.start(AppScope::read(this).support().supportAttachmentBytes(ticketId_, attachment_), transcriptArea,
                    [this](std::optional<QByteArray> fetched) {
                        // An empty optional is the failure case: with loading_ false, refresh then
                        // offers the retry. decode has to come before refresh, which chooses label
                        // and tap action by whether frame_ is set.
                        bytes_ = std::move(fetched);
                        loading_ = false;
                        decode();
                        refresh();
                    });
    }

    // Replaces frame_ only when decoding succeeds, so missing, empty or unreadable bytes leave the
    // earlier picture in place.
    void decode() {
        if (!bytes_ || bytes_->isEmpty()) return;
        QImage decoded = QImage::fromData(*bytes_);
        if (!decoded.isNull()) frame_ = std::move(decoded);
    }

    // Brings spinner, label and tap action in line with the state, and must follow every change of
    // bytes_, loading_ or frame_. A decoded frame comes first and opens the photo, a failed fetch
    // offers a retry, and in the remaining cases, loading or undecodable bytes, a tap does
    // nothing.
    void refresh() {
        spinner_->setVisible(loading_ && !bytes_);
        if (!frame_.isNull()) {
            setSemanticLabel(QStringLiteral("Open the picture"));
            setTapAction([this] { detach(showPhoto(this, frame_), transcriptArea); });
        } else if (!bytes_ && !loading_) {
            setSemanticLabel(QStringLiteral("Load the picture again"));
            setTapAction([this] { load(); });
        } else {
            setSemanticLabel(bytes_ ? QStringLiteral("Photo attached") : QStringLiteral("Loading the picture"));
            setTapAction({});
        }
        setAccessibleName(semanticLabel());
        // faceSizeHint depends on frame_, so the layout must ask for the size again; a repaint
        // alone would leave the picture in the placeholder's box.
        updateGeometry();
        update();
    }

    QString ticketId_;
    SupportAttachment attachment_;
    std::optional<QByteArray> bytes_;
    QImage frame_;   // the last picture decoded, kept while another is on its way
    bool loading_ = false;
    Spinner* spinner_;
    Lifetime life_;   // last: it ends before what the picture's arrival touches
};

// A file sent with a message: pressing it saves it where the user chooses.
class AttachmentFile final : public PressScale {
public:
    AttachmentFile(QString ticketId, SupportAttachment attachment)
        : PressScale(attachmentPressFactor), ticketId_(std::move(ticketId)), attachment_(std::move(attachment)) {
        const QString name = attachment_.displayName();
        auto* face = new QWidget;
        auto* row = new QHBoxLayout(face);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(fileRowGap);
        row->addWidget(new FileBadge(name));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new StyledText(name, [] { return nameStyle(); });
        title->setMaximumLines(1);
        texts->addWidget(title);
        // A size of zero or less gets no line, so the row shows the name alone.
        if (attachment_.sizeBytes > 0) texts->addWidget(new StyledText(Fmt::bytes(attachment_.sizeBytes), [] { return mutedSmall(); }));
        row->addLayout(texts, 1);
        spinner_ = new Spinner(16);
        spinner_->hide();
        row->addWidget(spinner_);
        icon_ = new AppIcon(AppIcons::download, 18, &AppColors::textSecondary);
        row->addWidget(icon_);
        face->setMinimumWidth(fileRowMinWidth);
        setContent(face);
        setSemanticLabel(QStringLiteral("Download ") + name);
        setAccessibleName(semanticLabel());
        setTapAction([this] { save(); });
    }

private:
    // Works in two steps: fetch the document's bytes, then hand them to the save dialog. The row
    // stays in its saving state across both, and each of the three ways out (no bytes, not saved,
    // saved) has to call setSaving(false), or the row would keep spinning and ignore taps.
    void save() {
        const QString name = attachment_.displayName();
        setSaving(true);
        AppState& state = AppScope::read(this);
        life_.start(state.support().supportDocumentBytes(ticketId_, attachment_), transcriptArea, [this, name](const std::optional<QByteArray>& bytes) {
            if (!bytes) {
                setSaving(false);
                Toast::show(this, QStringLiteral("Couldn't download ") + name, ToastOptions::failure());
                return;
            }
            // The dialog gets the cleaned name from plainFileName, while its title and the toasts
            // show the display name as it came.
            life_.start(saveBytes(this, *bytes, QStringLiteral("Save ") + name, SupportTranscript::plainFileName(name)),
                        transcriptArea, [this, name](bool saved) {
                            setSaving(false);
                            // Ending without a saved file shows no toast; the row just returns to
                            // its download icon.
                            if (!saved) return;
                            ToastOptions done;
                            done.icon = &AppIcons::download;
                            Toast::show(this, name + QStringLiteral(" saved"), done);
                        });
        });
    }

    // Swaps the download icon for the spinner and takes the tap action away while saving, so one
    // row cannot run two downloads at once.
    void setSaving(bool saving) {
        spinner_->setVisible(saving);
        icon_->setVisible(!saving);
        if (saving) setTapAction({});
        else setTapAction([this] { save(); });
    }

    QString ticketId_;
    SupportAttachment attachment_;
    Spinner* spinner_;
    AppIcon* icon_;
    Lifetime life_;   // last: it ends before what the download's end touches
};

// The rounded ground of a message, its corner on the author's side drawn tight.
class BubbleBox final : public QWidget {
public:
    BubbleBox(bool mine, bool first) : mine_(mine), first_(first) {}
    void setFirst(bool first) {
        first_ = first;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so the 1 px outline falls on whole pixels and is not cut off at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal r = bubbleRadius;
        // The lower corner on the author's side is always tight, the upper one only when another
        // bubble of the run precedes. The user's first bubble has radii 14, 14, 4, 14 clockwise
        // from the top left, and the following ones 14, 4, 4, 14; support's bubbles mirror this.
        const qreal tightTop = first_ ? r : bubbleTightRadius;
        const QPainterPath path = mine_ ? bubblePath(box, r, tightTop, bubbleTightRadius, r)
                                        : bubblePath(box, tightTop, r, r, bubbleTightRadius);
        painter.setPen(QPen(mine_ ? AppColors::surface3() : AppColors::divider(), 1));
        painter.setBrush(mine_ ? AppColors::surface3() : AppColors::surface1());
        painter.drawPath(path);
    }

private:
    bool mine_;
    bool first_;
};

// A label between two thin lines that opens a new day.
class DaySeparator final : public QWidget {
public:
    explicit DaySeparator(const QString& label) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(separatorMargins);
        row->setSpacing(separatorGap);
        row->addWidget(line(), 1);
        auto* text = new StyledText(label, [] { return mutedSmall(); });
        text->setObjectName(QStringLiteral("daySeparator"));
        row->addWidget(text);
        row->addWidget(line(), 1);
    }

private:
    static QWidget* line() {
        auto* rule = new QWidget;
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(false);
        rule->setAttribute(Qt::WA_StyledBackground, false);
        // The filter is a child of the rule it watches, so both are destroyed together.
        rule->installEventFilter(new PaintRule(rule));
        return rule;
    }
    // Draws the line in place of the widget's own painting. Returning true for the paint event
    // stops it there, and other events pass through untouched.
    class PaintRule final : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Paint) return false;
            auto* view = static_cast<QWidget*>(watched);
            QPainter painter(view);
            painter.fillRect(view->rect(), AppColors::divider());
            return true;
        }
    };
};

}  // namespace

// One message: the support header over a run's first, the bubble (or a bare picture), and the
// time under a run's last.
class SupportBubble final : public QWidget {
public:
    SupportBubble(QString ticketId, const SupportMessage& message) : ticketId_(std::move(ticketId)) {
        auto* column = new QVBoxLayout(this);
        column_ = column;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new StyledText(supportName, [] { return mutedSmall(); });
        header_->setContentsMargins(4, 0, 4, bubbleHeaderGap);
        column->addWidget(header_);
        row_ = new QHBoxLayout;
        row_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(row_);
        time_ = new StyledText(QString(), [] { return mutedSmall(); });
        time_->setContentsMargins(4, timeGap, 4, 0);
        column->addWidget(time_);
        // Comes last because build fills row_ and aligns time_, which must exist by then.
        build(message);
    }

    const SupportMessage& message() const { return message_; }

    // Updates the bubble for its message and its place in the run. Content is rebuilt only when
    // body, author or attachment id changes, since rebuilding throws away a fetched picture or a
    // running download. A changed time alone only updates the label.
    void present(const SupportMessage& message, bool first, bool last) {
        const bool sameShape = message.body == message_.body && message.author == message_.author &&
                               message.attachment.has_value() == message_.attachment.has_value() &&
                               (!message.attachment || message.attachment->id == message_.attachment->id);
        if (!sameShape) {
            build(message);
        } else {
            // The same attachment may come back with its bytes filled in, which spares the picture
            // its own fetch.
            if (image_ && message.attachment) image_->offerBytes(message.attachment->bytes);
            message_ = message;
        }
        const bool mine = message.author == SupportAuthor::user;
        header_->setVisible(first && !mine);
        if (box_) box_->setFirst(first);
        // A message without a time shows none, even at the end of a run.
        time_->setVisible(last && message.at);
        if (message.at) time_->setText(Fmt::clock(*message.at));
        // The space below belongs to the bubble itself, as the column has no spacing: 14 px after
        // a run's last message and 4 px within a run.
        column_->setContentsMargins(0, 0, 0, last ? SupportTranscript::groupSpacing : SupportTranscript::innerSpacing);
    }

    // A window 480 px wide gives 393 px, the fraction cut off; one of 1000 px would give 820 and
    // is held at 540.
    void setLimit(int windowWidth) {
        const int limit = std::min(bubbleMaxWidth, int(windowWidth * bubbleWidthShare));
        if (content_) content_->setMaximumWidth(limit);
    }

private:
    // Replaces the bubble's content. The old widget is deleted later through the event loop, while
    // the layout items are deleted at once, which leaves the widgets they held alone. box_ and
    // image_ point into the old content and must be cleared before new content is chosen.
    void build(const SupportMessage& message) {
        message_ = message;
        if (content_) content_->deleteLater();
        while (row_->count()) delete row_->takeAt(0);
        box_ = nullptr;
        image_ = nullptr;
        const bool mine = message.author == SupportAuthor::user;
        const bool picture = message.attachment && message.attachment->isImage();
        // A picture without text stands alone, without ground or padding. box_ stays null then,
        // which is why present tests it.
        if (picture && message.body.isEmpty()) {
            image_ = new AttachmentImage(ticketId_, *message.attachment);
            content_ = image_;
        } else {
            // The corner flag is only a start value; present sets the real one right after
            // building.
            box_ = new BubbleBox(mine, true);
            auto* inside = new QVBoxLayout(box_);
            inside->setContentsMargins(bubblePadding);
            inside->setSpacing(bubbleInnerGap);
            if (message.attachment) {
                if (picture) {
                    image_ = new AttachmentImage(ticketId_, *message.attachment);
                    inside->addWidget(image_, 0, Qt::AlignLeft);
                } else {
                    inside->addWidget(new AttachmentFile(ticketId_, *message.attachment), 0, Qt::AlignLeft);
                }
            }
            if (!message.body.isEmpty()) {
                auto* text = new StyledText(message.body, [] { return bodyStyle(); }, true);
                text->setObjectName(QStringLiteral("messageBody"));
                inside->addWidget(text);
            }
            content_ = box_;
        }
        content_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The stretch goes on the side away from the author, which pushes the user's messages to
        // the right and the others to the left.
        if (mine) row_->addStretch(1);
        row_->addWidget(content_);
        if (!mine) row_->addStretch(1);
        time_->setAlignment(mine ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // In the constructor the bubble has no parent, so window() is the bubble itself and this
        // limit is provisional; rebuild sets the real one after present.
        if (window()) setLimit(window()->width());
    }

    QString ticketId_;
    // What the current widgets show; present compares the incoming message against it.
    SupportMessage message_;
    QVBoxLayout* column_;
    StyledText* header_;
    QHBoxLayout* row_;
    StyledText* time_;
    QPointer<QWidget> content_;
    // Both point inside content_ or at it, and each is null when the message has no such part.
    BubbleBox* box_ = nullptr;
    AttachmentImage* image_ = nullptr;
};

SupportTranscript::SupportTranscript(QString ticketId, int contentWidth, QWidget* parent)
    : QScrollArea(parent), ticketId_(std::move(ticketId)) {
    setObjectName(QStringLiteral("supportTranscript"));
    setFrameShape(QFrame::NoFrame);
    // Lets the holder follow the viewport's width, while column_ grows no wider than contentWidth.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(transcriptMargins);
    column_ = new QWidget;
    column_->setMaximumWidth(contentWidth);
    items_ = new QVBoxLayout(column_);
    items_->setContentsMargins(0, 0, 0, 0);
    items_->setSpacing(0);
    // Takes up the spare height, so a short conversation stays at the top.
    items_->addStretch(1);
    centre->addWidget(column_, 1);
    setWidget(holder);
}

// Compares calendar days in local time, so 23:50 and 00:10 are different days though twenty
// minutes apart. A missing first time matches no day.
bool SupportTranscript::sameDay(const std::optional<QDateTime>& a, const QDateTime& b) {
    return a && a->toLocalTime().date() == b.toLocalTime().date();
}

// The limit is exclusive: 599 seconds apart is together, 600 is not. Only neighbours are compared,
// so messages at 10:00, 10:09 and 10:18 form one run though it spans eighteen minutes.
bool SupportTranscript::together(const SupportMessage& a, const SupportMessage& b) {
    if (a.author != b.author || !a.at || !b.at || !sameDay(a.at, *b.at)) return false;
    return std::abs(a.at->secsTo(*b.at)) < groupGapSeconds;
}

// The nearer cases are tested first, so on January 1 the day before is still "Yesterday" although
// its year differs, while December 30 gets the long form with the year.
QString SupportTranscript::day(const QDateTime& time, const QDateTime& now) {
    const QDate day = time.toLocalTime().date();
    if (day == now.toLocalTime().date()) return QStringLiteral("Today");
    if (day == now.addSecs(-24 * 3600).toLocalTime().date()) return QStringLiteral("Yesterday");
    return day.year() == now.toLocalTime().date().year() ? Fmt::date(time) : Fmt::dateLong(time);
}

// System messages are dropped before grouping, so one that lies between two messages of the same
// author does not split their run.
void SupportTranscript::setMessages(const QList<SupportMessage>& messages) {
    messages_.clear();
    for (const SupportMessage& m : messages)
        if (m.author != SupportAuthor::system) messages_.append(m);
    rebuild();
}

// The same widget again changes nothing, null removes the current one, and a replaced widget is
// deleted here, so the caller must not go on using it.
void SupportTranscript::setTrailing(QWidget* trailing) {
    if (trailing_ == trailing) return;
    if (trailing_) trailing_->deleteLater();
    trailing_ = trailing;
    rebuild();
}

// Lays out the whole column again from messages_. Separators are made anew each time, since their
// labels depend on the current day and on the neighbours. Bubbles move from bubbles_ to kept as
// their messages come up, so whatever remains in bubbles_ afterwards belongs to messages no longer
// shown.
void SupportTranscript::rebuild() {
    // Everything leaves the column; bubbles still named come back in order, the rest go.
    while (items_->count()) delete items_->takeAt(0);
    for (const QPointer<QWidget>& separator : separators_)
        if (separator) separator->deleteLater();
    separators_.clear();
    QHash<QString, QPointer<SupportBubble>> kept;
    const QDateTime now = Clock::current().now();
    const int windowWidth = window() ? window()->width() : width();
    for (qsizetype i = 0; i < messages_.size(); ++i) {
        const SupportMessage& m = messages_.at(i);
        const SupportMessage* previous = i > 0 ? &messages_.at(i - 1) : nullptr;
        const SupportMessage* next = i + 1 < messages_.size() ? &messages_.at(i + 1) : nullptr;
        // A separator precedes a timed message that is the first, follows an untimed one or falls
        // on another day than the one before. A message without a time gets none.
        if (m.at && (!previous || !previous->at || !sameDay(previous->at, *m.at))) {
            auto* separator = new DaySeparator(day(*m.at, now));
            separators_.append(separator);
            items_->addWidget(separator);
        }
        // take removes the entry, so a second message with the same id finds nothing and gets a
        // new bubble.
        QPointer<SupportBubble> bubble = bubbles_.take(m.id);
        if (!bubble) bubble = new SupportBubble(ticketId_, m);
        // together gives the same answer from either side, so where one bubble ends a run the next
        // one opens another.
        bubble->present(m, !previous || !together(*previous, m), !next || !together(m, *next));
        bubble->setLimit(windowWidth);
        items_->addWidget(bubble);
        // A repeated id gets a bubble of its own, which the next rebuild replaces.
        if (kept.contains(m.id)) bubbles_.insert(QStringLiteral("\n") + QString::number(i), bubble);
        else kept.insert(m.id, bubble);
    }
    // These come from the previous rebuild and must go before the list is filled again, or the
    // bubbles just laid out would be deleted with them.
    for (const QPointer<SupportBubble>& gone : std::as_const(leftOver_))
        if (gone) gone->deleteLater();
    leftOver_.clear();
    // Moves the bubbles of repeated ids, marked by a key starting with a line break, out of
    // bubbles_. They are in the layout now, and the next loop deletes everything still in
    // bubbles_.
    for (auto it = bubbles_.begin(); it != bubbles_.end();) {
        if (it.key().startsWith(u'\n')) {
            leftOver_.append(it.value());
            it = bubbles_.erase(it);
        } else {
            ++it;
        }
    }
    for (const QPointer<SupportBubble>& gone : std::as_const(bubbles_))
        if (gone) gone->deleteLater();
    bubbles_ = std::move(kept);
    if (trailing_) items_->addWidget(trailing_);
    items_->addStretch(1);
}

// The limit depends on the window, so it is worked out again here without rebuilding the column.
void SupportTranscript::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const int windowWidth = window() ? window()->width() : width();
    for (const QPointer<SupportBubble>& bubble : std::as_const(bubbles_))
        if (bubble) bubble->setLimit(windowWidth);
}

// Each step relies on the one before it: path, drive letter, forbidden characters, edges, then the
// empty and reserved cases. "C:\docs\report?.pdf" becomes "report?.pdf" and then "report_.pdf".
QString SupportTranscript::plainFileName(const QString& name) {
    static const QSet<QString> devices = {QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
                                          QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
                                          QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
                                          QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
                                          QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
                                          QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
                                          QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
                                          QStringLiteral("LPT9"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    // Splits at both kinds of slash, whatever the platform. A name ending in a slash leaves
    // nothing here and ends up as "attachment".
    QString base = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Handles a drive letter without a slash, "C:report.txt" to "report.txt". It has to run before
    // the loop below, which would turn the colon into an underscore.
    if (base.size() >= 2 && base.at(1) == u':' && base.at(0).isLetter()) base = base.mid(2);
    // Characters Windows refuses in a name ("*" and "?" would turn the dialog's name into a
    // filter), and control and format marks that can disguise the extension.
    for (QChar& c : base) {
        const bool invalid = QStringView(u"<>:\"|?*").contains(c);
        if (invalid || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = u'_';
    }
    base = base.trimmed();
    while (base.startsWith(u'.')) base.remove(0, 1);
    // Windows drops trailing dots and spaces, and a leading run would hide the file.
    while (!base.isEmpty() && (base.back() == u'.' || base.back().isSpace())) base.chop(1);
    // Tested after the trimming, since a name made only of dots or spaces becomes empty there.
    if (base.isEmpty()) return QStringLiteral("attachment");
    // Windows reserves these names whatever their case or extension, so only the part before the
    // first dot counts: "con.tar.gz" becomes "_con.tar.gz", while "console.txt" stays as it is.
    if (devices.contains(base.section(u'.', 0, 0).trimmed().toUpper())) base.prepend(u'_');
    return base;
}
