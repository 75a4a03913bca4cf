/*
 * Lays out and paints rows of selectable pills for the stream's quality and size. Each row widget
 * holds its pills as children and passes them to placePillRow when it is resized, which sets their
 * geometry and one shared type size. A tap runs from the pill's action to the row's pick callback
 * and selects nothing by itself; the gold mark moves when the owner calls setState, setCurrent or
 * setSizes.
 */
#include "viewer/stream_pills.h"

#include "theme/app_text.h"
#include "viewer/on_device_colors.h"

#include <QLabel>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal qualityPillPaddingX = 6;

AppTextStyle qualityPillText(const QColor& color) { return AppText::chip().withColor(color); }
AppTextStyle qualityHintStyle() { return AppText::bodyXs().withColor(on_device::muted()); }

QString qualityPillLabel(StreamQualityChoice choice) {
    switch (choice) {
    case StreamQualityChoice::automatic: return QStringLiteral("Auto");
    case StreamQualityChoice::high: return QStringLiteral("High");
    case StreamQualityChoice::balanced: return QStringLiteral("Balanced");
    case StreamQualityChoice::dataSaver: return QStringLiteral("Saver");
    }
    return {};
}

// Equal widths, `gap` apart, across `width`, the texts at one size: the largest at which the
// longest label of either row fits, so "Balanced" is never smaller than "Auto" beside it, nor
// the quality row's type smaller than the resolution row's under it.
void placePillRow(const QList<QualityPill*>& pills, int width, int height, int gap) {
    const qsizetype count = pills.size();
    if (count == 0) return;
    // The gaps come off first: a width of 274 with four pills and a gap of 6 leaves 256, so 64
    // each. A row too narrow for its gaps gives 0 rather than a negative width.
    const qreal each = std::max<qreal>(0, (width - gap * (count - 1)) / qreal(count));
    QStringList labels;
    // The quality labels count in both rows, because the pills passed in are only those of the row
    // being placed.
    for (const StreamQualityChoice choice : StreamQualityChoice::all) labels << qualityPillLabel(choice);
    int narrowest = width;
    for (qsizetype i = 0; i < count; ++i) {
        // Both edges are rounded from the exact position, so rounding errors don't add up along
        // the row. Four pills across 280 with a gap of 6 are 65.5 each and land on 0-66, 72-137,
        // 143-209 and 215-280: widths differ by a pixel, the last pill still ends at the row's
        // edge, and the text must fit the narrowest, 65.
        const int left = int(std::round(i * (each + gap)));
        const int right = int(std::round(i * (each + gap) + each));
        pills[i]->setGeometry(left, 0, right - left, height);
        narrowest = std::min(narrowest, right - left);
        labels << pills[i]->text();
    }
    qreal shared = qualityPillText(Qt::white).size;
    for (const QString& label : std::as_const(labels)) shared = std::min(shared, QualityPill::fittingTextSize(label, narrowest));
    for (QualityPill* pill : pills) pill->setTextSize(shared);
}

}  // namespace

// ---- QualityPill

QualityPill::QualityPill(const QString& text, const QString& detail, const QString& group, bool selected, int height,
                         Action tap, QWidget* parent)
    : PressScale(pressScale, parent), text_(text), selected_(selected), height_(height),
      textSize_(qualityPillText(Qt::white).size) {
    setSemanticLabel(group + QStringLiteral(": ") + detail);
    setInMutuallyExclusiveGroup(true);
    // The base is told directly because selected_ already holds this value, and the class's own
    // setter would return early.
    PressScale::setSelected(selected);
    setHoverFill(false);
    setFocusRadius(height / 2.0);
    setTapAction(std::move(tap));
}

void QualityPill::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    PressScale::setSelected(selected);
    update();
}

QSize QualityPill::faceSizeHint() const {
    // Measured at the chip's full size, not at textSize_, so a row that has shrunk its type
    // doesn't also ask for less width.
    return {int(std::ceil(qualityPillText(Qt::white).advance(text_) + 2 * (qualityPillPaddingX + borderWidth))), height_};
}

qreal QualityPill::fittingTextSize(const QString& text, int width) {
    const AppTextStyle style = qualityPillText(Qt::white);
    const qreal room = std::max<qreal>(1, width - 2 * (qualityPillPaddingX + borderWidth));
    const qreal wide = style.advance(text);
    // Scales in proportion, taking the text's width to grow with its size: in a pill 74 wide there
    // is room for 60, so a text 80 wide at size 12 comes down to 9. The minimum room of 1 keeps
    // the size above zero for a pill without width.
    return wide > room ? style.size * room / wide : style.size;
}

void QualityPill::setTextSize(qreal size) {
    if (size == textSize_) return;
    textSize_ = size;
    update();
}

void QualityPill::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = on_device::gold();
    const QColor border = selected_ ? gold : on_device::line();
    QColor ground = selected_ ? gold : on_device::ground();
    if (selected_) ground.setAlphaF(0.12f);
    const qreal half = borderWidth / 2;
    // A pen is centred on the outline, so half of it falls outside the box; pulling the box in by
    // that half keeps the whole border within the face.
    const QRectF box = face.adjusted(half, half, -half, -half);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(ground);
    painter.drawRoundedRect(box, radius, radius);

    // At the row's shared size, which is smaller than the chip's only when a pill is narrower
    // than its text.
    const AppTextStyle style = qualityPillText(selected_ ? gold : on_device::text()).withSize(textSize_);
    style.drawLine(painter, box, text_, Qt::AlignCenter);
}

// ---- StreamQualityPills

StreamQualityPills::StreamQualityPills(StreamQualityChoice mode, std::optional<StreamQualityChoice> current, Pick pick,
                                       int height, QWidget* parent)
    : QWidget(parent), hint_(new QLabel(this)), height_(height) {
    setAccessibleName(QStringLiteral("Quality"));
    for (const StreamQualityChoice choice : StreamQualityChoice::all) {
        // The action keeps its own copies of the callback and the choice, as the constructor's
        // arguments are gone by the time of a tap. With an empty callback the tap does nothing.
        const StreamQualityChoice picked = choice;
        pills_.append(new QualityPill(qualityPillLabel(choice), picked.label(), QStringLiteral("Quality"), false, height, [pick, picked] {
            if (pick) pick(picked);
        }, this));
    }
    hint_->setFont(qualityHintStyle().font());
    QPalette colours = hint_->palette();
    colours.setColor(QPalette::WindowText, qualityHintStyle().color);
    hint_->setPalette(colours);
    // The pills were made unselected and the hint without text, so this call gives the row its
    // first state.
    setState(mode, current);
}

QString StreamQualityPills::hint(StreamQualityChoice mode, std::optional<StreamQualityChoice> current) {
    if (mode != StreamQualityChoice::automatic) return QStringLiteral("Stays at ") + mode.label() + QStringLiteral(" until you change it");
    if (!current || *current == StreamQualityChoice::automatic) return QStringLiteral("Follows your connection");
    return QStringLiteral("Follows your connection · ") + current->label() + QStringLiteral(" now");
}

void StreamQualityPills::setState(StreamQualityChoice mode, std::optional<StreamQualityChoice> current) {
    // Pills and choices are paired by index, so pills_ must keep the order of
    // StreamQualityChoice::all.
    for (qsizetype i = 0; i < pills_.size(); ++i) pills_[i]->setSelected(StreamQualityChoice::all[i] == mode);
    hint_->setText(hint(mode, current));
}

QString StreamQualityPills::hintText() const { return hint_->text(); }

QSize StreamQualityPills::sizeHint() const {
    // Assumes four pills of 64 with three gaps, and the hint line one gap below them.
    return {4 * 64 + 3 * gap, height_ + gap + int(std::ceil(qualityHintStyle().lineHeight()))};
}

void StreamQualityPills::resizeEvent(QResizeEvent*) {
    placePillRow(pills_, width(), height_, gap);
    hint_->setGeometry(0, height_ + gap, width(), int(std::ceil(qualityHintStyle().lineHeight())));
}

// ---- StreamResolutionPills

StreamResolutionPills::StreamResolutionPills(QList<StreamSize> sizes, std::optional<int> currentShortSide, Pick pick,
                                             int height, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)), height_(height) {
    setAccessibleName(QStringLiteral("Resolution"));
    setSizes(std::move(sizes), currentShortSide);
}

void StreamResolutionPills::setSizes(QList<StreamSize> sizes, std::optional<int> currentShortSide) {
    if (sizes != sizes_ || pills_.size() != sizes.size()) {
        // A pill's own tap may bring new sizes: it goes once its event is over.
        for (QualityPill* pill : std::as_const(pills_)) {
            // Deletion waits for the event loop, so the old pill is hidden now to keep it from
            // showing among the new ones.
            pill->hide();
            pill->deleteLater();
        }
        pills_.clear();
        sizes_ = std::move(sizes);
        for (const StreamSize& size : std::as_const(sizes_)) {
            auto* pill = new QualityPill(size.label, QStringLiteral("Stream at ") + size.label, QStringLiteral("Resolution"), false,
                                         height_, [this, size] {
                                             if (pick_) pick_(size.width, size.height);
                                         }, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            pill->show();
            pills_.append(pill);
        }
        // New pills don't by themselves cause a resize event, so they are placed here at the
        // present width.
        placePillRow(pills_, width(), height_, gap);
        updateGeometry();
    }
    // Runs also when the pills were kept, since the current size can change alone; new pills start
    // unselected and get their mark here.
    setCurrent(currentShortSide);
}

void StreamResolutionPills::setCurrent(std::optional<int> currentShortSide) {
    // Relies on sizes_ and pills_ sharing their indexes. A value that matches no size leaves the
    // row without a selection.
    for (qsizetype i = 0; i < pills_.size(); ++i) pills_[i]->setSelected(currentShortSide && *currentShortSide == sizes_[i].width);
}

// Three sizes ask for 192 + 12 = 204. The maximum keeps an empty list at 0 instead of minus one
// gap.
QSize StreamResolutionPills::sizeHint() const { return {int(sizes_.size()) * 64 + int(std::max<qsizetype>(0, sizes_.size() - 1)) * gap, height_}; }

void StreamResolutionPills::resizeEvent(QResizeEvent*) { placePillRow(pills_, width(), height_, gap); }
