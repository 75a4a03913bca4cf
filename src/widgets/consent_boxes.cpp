/*
 * Shows a row per legal document: a tick box beside a sentence whose title is a link. Data goes
 * one way: setInputs() pushes the accepted keys into the boxes, and a tap only reports the
 * opposite of the shown state through onChanged_, so a box changes when the owner calls
 * setInputs() again. The sentence is measured and painted with the same two text styles, which
 * keeps line counts, heights and the link's area in agreement. Rows are rebuilt only when the
 * documents differ.
 */
#include "widgets/consent_boxes.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "util/detach.h"
#include "widgets/open_article.h"
#include "widgets/press_scale.h"
#include "widgets/styled_text.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr std::chrono::milliseconds boxChange{120};
constexpr qreal boxPressFactor = 0.9;
// Wider than the drawn box: 34 against 22 leaves 6 on each side. Both the text's distance from the
// box and the height of its first line are worked out from this number.
constexpr qreal boxTapSize = 34;
constexpr qreal linkPressFactor = 0.97;
constexpr qreal linkFocusRadius = 4;
constexpr qreal linkFocusGap = 1;
constexpr qreal underlineAlpha = 0.5;

// The trailing space is the gap before the title, in the measured width as well as in the box's
// spoken label.
const QString leadText = QStringLiteral("I agree to the ");

// Shares size and line height settings with linkStyle(), so that lead and title sit evenly on one
// line.
AppTextStyle leadStyle() {
    return AppText::bodyXs().withSize(ConsentBoxes::textSize).withHeight(ConsentBoxes::textHeight);
}
AppTextStyle linkStyle() {
    return AppText::labelStrong().withSize(ConsentBoxes::textSize).withHeight(ConsentBoxes::textHeight)
        .withColor(&AppColors::accent);
}

// The title's lines at `width`, broken between words (inside a word only when it is wider).
QStringList titleLines(const QString& title, qreal width) {
    QTextLayout layout(title, linkStyle().font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine() gives an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, because it decides
        // where the line breaks. A width of 0 or less is taken as 1.
        line.setLineWidth(std::max<qreal>(1, width));
        // Trimming drops the space at which the line broke, so the underline does not run on past
        // the last word.
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Callers count these lines to work out heights, so there is at least one.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

// The document's title, underlined line by line; opens the document.
class TitleLink final : public PressScale {
public:
    TitleLink(const QString& title, QWidget* parent) : PressScale(linkPressFactor, parent), title_(title) {
        setLink(true);
        setFocusRadius(linkFocusRadius);
        setFocusGap(linkFocusGap);
        setHoverFill(false);
        setSemanticLabel(QStringLiteral("Read the ") + title);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // Rounded up with a pixel to spare: an advance of 100.2 gives 102. ConsentLine tests the fit
    // with this same number.
    qreal oneLineWidth() const { return std::ceil(linkStyle().advance(title_)) + 1; }
    QStringList lines(qreal width) const { return titleLines(title_, width); }
    // Lays the title out at `width`; gives the width its widest line takes.
    qreal layOut(qreal width) {
        // A title that fits is kept whole; otherwise it is broken by the same function that
        // ConsentLine uses to count lines.
        shown_ = oneLineWidth() <= width ? QStringList{title_} : lines(width);
        qreal widest = 0;
        for (const QString& line : shown_) widest = std::max(widest, linkStyle().advance(line));
        update();
        // Keeps the link no wider than its text: at a width of 200, a widest line of 150.4 gives
        // 152. The result never exceeds the width given.
        return std::min(width, std::ceil(widest) + 1);
    }

protected:
    QSize faceSizeHint() const override { return {int(oneLineWidth()), int(std::ceil(linkStyle().lineHeight()))}; }
    // A minimum width of 0 lets the link become narrower than its title, which then wraps.
    QSize faceMinimumSizeHint() const override { return {0, int(std::ceil(linkStyle().lineHeight()))}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const AppTextStyle style = linkStyle();
        const QFontMetricsF metrics = style.metrics();
        const qreal lineHeight = style.lineHeight();
        QRectF box(face.left(), face.top(), face.width(), lineHeight);
        // shown_ is empty until the first layOut(); the whole title stands in for it.
        for (const QString& line : shown_.isEmpty() ? QStringList{title_} : shown_) {
            style.drawLine(painter, box, line, Qt::AlignLeft | Qt::AlignVCenter);
            // Finds the baseline of text centred in the box: with the centre at 10, an ascent of
            // 12 and a descent of 4, it lies at 14.
            const qreal baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            const qreal y = baseline + std::max<qreal>(1, metrics.underlinePos());
            painter.setPen(QPen(AppColors::withAlpha(AppColors::accent(), underlineAlpha), 1));
            // The underline ends with the text, or at the edge of the box if the text is wider.
            painter.drawLine(QPointF(box.left(), y), QPointF(box.left() + std::min(box.width(), style.advance(line)), y));
            box.translate(0, lineHeight);
        }
    }

private:
    QString title_;
    QStringList shown_;
};

// "I agree to the " and the title as one wrapping line: the title follows the lead while both
// fit, else it starts on the next line and wraps there. The first line is centred on the box.
class ConsentLine final : public QWidget {
public:
    ConsentLine(StyledText* lead, TitleLink* link, QWidget* parent) : QWidget(parent), lead_(lead), link_(link) {
        // No layout manages these two; resizeEvent() places them by hand, so both must be children
        // of this widget.
        lead_->setParent(this);
        link_->setParent(this);
        lead_->show();   // a new parent hides them; they show with this line
        link_->show();
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // With a line height of 18 the padding is 8, so a title wrapped onto two lines below the lead
    // gives 8 + 3 * 18 = 62.
    int heightForWidth(int width) const override { return int(std::ceil(topPadding() + lineCount(width) * lineHeight())); }
    QSize sizeHint() const override {
        // At the largest possible width everything fits on one line, so the hint is the height of
        // a single line; heightForWidth() gives the real one.
        return {int(std::ceil(leadWidth() + link_->oneLineWidth())), heightForWidth(QWIDGETSIZE_MAX)};
    }
    // The lead never wraps, so its width is the least the line can take.
    QSize minimumSizeHint() const override { return {int(std::ceil(leadWidth())), heightForWidth(QWIDGETSIZE_MAX)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const qreal top = topPadding();
        const int lineTall = int(std::ceil(lineHeight()));
        lead_->setGeometry(0, int(top), int(std::ceil(leadWidth())), lineTall);
        if (fitsOneLine(width())) {
            // Laying out again at the full width also joins a title that an earlier, narrower size
            // had broken up.
            link_->layOut(link_->oneLineWidth());
            link_->setGeometry(int(std::ceil(leadWidth())), int(top), int(link_->oneLineWidth()), lineTall);
        } else {
            // Must count as lineCount() does, or the link would not fill the height that
            // heightForWidth() asked for.
            const int count = int(link_->lines(width()).size());
            const int linkWidth = int(link_->layOut(width()));
            link_->setGeometry(0, int(std::round(top + lineHeight())), linkWidth, int(std::ceil(count * lineHeight())));
        }
    }

private:
    static qreal lineHeight() { return std::max(leadStyle().lineHeight(), linkStyle().lineHeight()); }
    // Centres the first line on the tap area of the box, and is 0 when the text is taller than
    // that.
    static qreal topPadding() { return std::max<qreal>(0, (boxTapSize - lineHeight()) / 2); }
    qreal leadWidth() const { return std::ceil(leadStyle().advance(leadText)); }
    bool fitsOneLine(int width) const { return leadWidth() + link_->oneLineWidth() <= width; }
    // With a lead of 90 and a title of 150, a width of 200 is too small for both, so the title
    // takes the next line whole and the count is 2.
    int lineCount(int width) const { return fitsOneLine(width) ? 1 : 1 + int(link_->lines(width).size()); }

    StyledText* lead_;
    TitleLink* link_;
};

}  // namespace

class ConsentBoxes::Box final : public PressScale {
public:
    explicit Box(QWidget* parent) : PressScale(boxPressFactor, parent), tick_(new Tween(0, boxChange, QEasingCurve::OutCubic, this)) {
        setMinimumTapSize(boxTapSize);
        setFocusRadius(boxRadius);
        setHoverFill(false);
        connect(tick_, &Tween::changed, this, [this] { update(); });
    }
    void setState(bool ticked, bool error, const QString& title) {
        ticked_ = ticked;
        // A ticked box never shows the error colour, even while errors are raised.
        error_ = error && !ticked;
        setSemanticLabel(leadText + title);
        tick_->animateTo(ticked ? 1 : 0, isVisible());
        // A change of the error state alone does not move the tween, so the repaint has to be
        // asked for here.
        update();
    }
    bool ticked() const { return ticked_; }
    AccessibleNode accessibleNode() const override {
        AccessibleNode node = PressScale::accessibleNode();
        // A node that the base class reports without a role is passed on untouched, not turned
        // into a check box.
        if (node.role == AccessibleNode::Role::none) return node;
        node.role = AccessibleNode::Role::checkbox;
        node.checked = ticked_;
        return node;
    }

protected:
    QSize faceSizeHint() const override { return {int(boxSize), int(boxSize)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = tick_->value();
        const QRectF box(face.center().x() - boxSize / 2, face.center().y() - boxSize / 2, boxSize, boxSize);
        const QColor border = error_ ? AppColors::error() : AppColors::textMuted();
        // The border fades out as the fill comes in: at t = 0.25 it keeps three quarters of its
        // alpha, and the fill is a quarter of the way to the accent.
        painter.setPen(QPen(AppColors::withAlpha(border, border.alphaF() * (1 - t)), borderWidth));
        painter.setBrush(AppColors::lerp(AppColors::surface2(), AppColors::accent(), t));
        // The pen is centred on the path, so an inset of half its width, 0.6, keeps the stroke
        // inside the square.
        const qreal half = borderWidth / 2;
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), boxRadius, boxRadius);
        if (t <= 0) return;
        const QRectF check(box.center().x() - checkSize / 2, box.center().y() - checkSize / 2, checkSize, checkSize);
        painter.setOpacity(t);
        IconPainter::paint(painter, AppIcons::check, check, AppColors::onAccent(), checkStroke);
        painter.setOpacity(1);
    }

private:
    Tween* tick_;
    bool ticked_ = false;
    bool error_ = false;
};

class ConsentBoxes::Row final : public QWidget {
public:
    Row(const LegalDocument& document, QWidget* parent) : QWidget(parent), key_(document.key) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, rowPadding, 0, rowPadding);
        layout->setSpacing(0);
        box_ = new Box(this);
        // Aligned to the top so that the box stays beside the first line when the sentence wraps.
        layout->addWidget(box_, 0, Qt::AlignTop);
        // The tap target reaches past the box; the text keeps its distance from the box itself.
        layout->addSpacing(int(textGap - (boxTapSize - boxSize) / 2));
        auto* lead = new StyledText(leadText, [] { return leadStyle(); });
        lead->setAccessibleName(QString());   // the box reads the whole sentence
        auto* link = new TitleLink(document.title, this);
        link_ = link;
        // Copied, so the tap action does not refer to a document that setInputs() may since have
        // replaced.
        const QString url = document.url;
        link_->setTapAction([this, url] { detach(openArticle(this, url), QStringLiteral("consent")); });
        layout->addWidget(new ConsentLine(lead, link, this), 1);
        title_ = document.title;
    }
    const QString& key() const { return key_; }
    Box* box() const { return box_; }
    PressScale* link() const { return link_; }
    const QString& title() const { return title_; }

private:
    QString key_;
    QString title_;
    Box* box_;
    PressScale* link_;
};

ConsentBoxes::ConsentBoxes(QList<LegalDocument> documents, QStringList accepted, ChangeAction onChanged, bool showErrors,
                           QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Needs the layout made above, since rebuild() adds rows to it. It also gives showErrors_ its
    // first value.
    setInputs(std::move(documents), std::move(accepted), showErrors);
}

void ConsentBoxes::setInputs(QList<LegalDocument> documents, QStringList accepted, bool showErrors) {
    // Compared before the move below replaces the old list.
    const bool sameRows = documents == documents_ && rows_.size() == documents.size();
    documents_ = std::move(documents);
    accepted_ = std::move(accepted);
    showErrors_ = showErrors;
    if (!sameRows) rebuild();
    for (Row* row : rows_) {
        const bool ticked = accepted_.contains(row->key());
        row->box()->setState(ticked, showErrors_, row->title());
        const QString key = row->key();
        // The action holds the state shown now and is replaced on each call. If the owner does not
        // answer a tap with setInputs(), the next tap reports the same value again.
        row->box()->setTapAction([this, key, ticked] {
            const ChangeAction action = onChanged_;   // the owner may show new inputs from inside it
            if (action) action(key, !ticked);
        });
    }
}

void ConsentBoxes::rebuild() {
    // Deleted later, as a tap on one of these very rows may have led here through the owner. Until
    // then they still exist, so they are hidden at once to leave the layout.
    for (Row* row : rows_) row->deleteLater();
    for (Row* row : rows_) row->hide();
    rows_.clear();
    for (const LegalDocument& document : documents_) {
        auto* row = new Row(document, this);
        layout()->addWidget(row);
        rows_.append(row);
    }
}

// Gives the first row with this key. The pointer is good only until the documents change, when the
// rows are replaced.
PressScale* ConsentBoxes::box(const QString& key) const {
    for (Row* row : rows_)
        if (row->key() == key) return row->box();
    return nullptr;
}

PressScale* ConsentBoxes::link(const QString& key) const {
    for (Row* row : rows_)
        if (row->key() == key) return row->link();
    return nullptr;
}
