/*
 * Lays out payment faces and the notes under them, either as a grid that grows downward or as one
 * line that scrolls sideways; whether strip_ exists tells the two apart. set brings faces and
 * notes to the number of sources, then place gives them their card width and position, and a
 * resize runs place again. heightForWidth goes through the same place without applying anything,
 * so measured and drawn heights agree. faces_ and notes_ run in parallel, one of each per source,
 * so both must grow and shrink together.
 */
#include "billing/payment_card_row.h"

#include "billing/payment_card_face.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int noteGap = 6;
constexpr qreal noteIcon = 14;

}  // namespace

// The alert icon and a note of up to two lines, in the warning colour.
class PaymentCardRow::Note : public QWidget {
public:
    explicit Note(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        // The gap above counts inside the 44 px that place gives a note, which leaves 38 for the
        // text.
        row->setContentsMargins(0, noteGap, 0, 0);
        row->setSpacing(6);
        auto* icon = new AppIcon(AppIcons::exclaim, noteIcon, &AppColors::warning, this);
        row->addWidget(icon, 0, Qt::AlignTop);
        text_ = new StyledText({}, [] { return AppText::bodyXs().withColor(&AppColors::warning); }, true, this);
        row->addWidget(text_, 1, Qt::AlignTop);
    }
    void setText(const QString& text) {
        text_->setText(text);
        setAccessibleName(text);
    }
    QString text() const { return text_->text(); }

private:
    StyledText* text_;
};

PaymentCardRow::PaymentCardRow(Config config, QWidget* parent) : QWidget(parent) {
    if (config.wrap) {
        canvas_ = new QWidget(this);
    } else {
        strip_ = new QScrollArea(this);
        strip_->setFrameShape(QFrame::NoFrame);
        strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The line scrolls sideways under the wheel and to a focused face, without a bar of its
        // own: a stock bar would sit under the cards unthemed.
        strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->viewport()->installEventFilter(this);
        // canvas_ keeps the size place gives it and so can be wider than the strip; a resizable
        // widget would be fitted to the viewport instead.
        strip_->setWidgetResizable(false);
        strip_->viewport()->setAutoFillBackground(false);
        strip_->setStyleSheet(QStringLiteral("background: transparent;"));
        canvas_ = new QWidget;
        strip_->setWidget(canvas_);
    }
    setSizePolicy(QSizePolicy::Preferred, config.wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    set(std::move(config));
}

// columnWidth covers a column and its gap; the gap added to the width makes up for the last
// column, which has none after it. For 400 px and three sources, 412 / 190 gives 2. A narrow width
// still gives 1, and there are no more columns than sources.
int PaymentCardRow::columnsFor(qreal width, int count) {
    const int fit = int(std::floor((width + gap) / columnWidth));
    return std::clamp(fit, 1, std::max(count, 1));
}

// The width left after the gaps is shared out, less the frame of each face: 400 px in 2 columns
// gives 388 / 2 - 8 = 186. One column of 400 px would give 392 and is held to 246.
qreal PaymentCardRow::cardWidthFor(qreal width, int columns) {
    return std::max<qreal>(0, std::min((width - (columns - 1) * gap) / columns - PaymentCardFace::frame, maxCardWidth));
}

void PaymentCardRow::set(Config config) {
    config_ = std::move(config);
    config_.wrap = strip_ == nullptr;   // the form is fixed when the row is made
    const qsizetype count = config_.sources.size();
    while (faces_.size() > count) {
        delete faces_.takeLast();
        delete notes_.takeLast();
    }
    for (qsizetype i = 0; i < count; ++i) {
        const int index = int(i);
        const bool selected = config_.selected == index;
        const bool dimmed = config_.dimmed.contains(index);
        if (i < faces_.size()) {
            faces_[i]->set(config_.sources[i], selected, dimmed, faces_[i]->cardWidth());
        } else {
            // The handler looks up onTap when the tap comes, so a later set can replace it. Its
            // index stays right because faces are added and dropped only at the end of the list.
            auto* face = new PaymentCardFace(config_.sources[i], selected, dimmed,
                                             [this, index] {
                                                 if (config_.onTap) config_.onTap(index);
                                             },
                                             maxCardWidth, canvas_);
            faces_ << face;
            notes_ << new Note(canvas_);
            face->show();
        }
        notes_[i]->setText(config_.notes.value(index));
        notes_[i]->setVisible(config_.notes.contains(index));
    }
    // Keyboard order follows the faces.
    for (qsizetype i = 1; i < faces_.size(); ++i) QWidget::setTabOrder(faces_[i - 1], faces_[i]);
    updateGeometry();
    place(width(), true);
}

QString PaymentCardRow::noteAt(int index) const {
    return index >= 0 && index < notes_.size() && config_.notes.contains(index) ? notes_[index]->text() : QString();
}

int PaymentCardRow::place(int width, bool apply) {
    const int count = int(faces_.size());
    // The strip is a single row of all faces. With no source the step is still 1, so the count of
    // columns is never 0.
    const int columns = strip_ ? std::max(count, 1) : columnsFor(width, count);
    const qreal card = strip_ ? maxCardWidth : cardWidthFor(width, columns);
    const QSize box = PaymentCardFace::boxFor(card);
    if (apply) columns_ = columns;
    int top = 0;
    for (int start = 0; start < count; start += columns) {
        const int end = std::min(count, start + columns);
        bool noted = false;
        for (int i = start; i < end; ++i) noted = noted || config_.notes.contains(i);
        // The strip keeps room for notes as soon as any face has one.
        if (strip_) noted = !config_.notes.isEmpty();
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int x = (i - start) * (box.width() + gap);
                faces_[i]->set(config_.sources[i], config_.selected == i, config_.dimmed.contains(i), card);
                faces_[i]->setGeometry(x, top, box.width(), box.height());
                notes_[i]->setGeometry(x, top + box.height(), box.width(), noteRoom);
            }
        }
        // At 400 px with three sources and a note on the first, a box is 194 by 122: row one takes
        // 122 + 44 + 12 = 178, row two 122 + 12 = 134, and the height is 312 less the last gap,
        // 300.
        top += box.height() + (noted ? noteRoom : 0) + gap;
    }
    const int height = count == 0 ? 0 : top - gap;
    if (apply) {
        // Three strip boxes of 254 px take 3 * 266 - 12 = 786. Without sources the sum is -12,
        // hence the floor at 0 below.
        const int canvasWidth = strip_ ? count * (box.width() + gap) - gap : width;
        canvas_->resize(std::max(canvasWidth, 0), height);
        if (strip_) strip_->setGeometry(0, 0, this->width(), this->height());
    }
    return height;
}

// The cast holds only while place changes no member when apply is false.
int PaymentCardRow::heightForWidth(int width) const { return const_cast<PaymentCardRow*>(this)->place(width, false); }

QSize PaymentCardRow::sizeHint() const {
    if (strip_) {
        const int height = PaymentCardFace::boxFor(maxCardWidth).height() + (config_.notes.isEmpty() ? 0 : noteRoom);
        return {int(PaymentCardFace::boxFor(maxCardWidth).width()), height};
    }
    // Two full cards side by side: 254 * 2 + 12 = 520.
    const int width = int(PaymentCardFace::boxFor(maxCardWidth).width()) * 2 + gap;
    return {width, heightForWidth(width)};
}

QSize PaymentCardRow::minimumSizeHint() const {
    if (strip_) return {0, sizeHint().height()};
    return {int(columnWidth), 0};
}

// An upright wheel turn moves the line sideways while it can; at either end the page under it
// takes the turn.
bool PaymentCardRow::eventFilter(QObject* watched, QEvent* event) {
    if (!strip_ || watched != strip_->viewport() || event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
    if (std::abs(delta.y()) <= std::abs(delta.x())) return false;
    QScrollBar* bar = strip_->horizontalScrollBar();
    const int before = bar->value();
    // setValue keeps to the bar's range, so an unchanged value means the end was reached: at 300
    // of 300 a turn of -120 asks for 420 and stays at 300.
    bar->setValue(before - delta.y());
    return bar->value() != before;
}

void PaymentCardRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}
