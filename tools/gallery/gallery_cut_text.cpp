#include "gallery_cut_text.h"

#include "theme/app_text_style.h"
#include "widgets/styled_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>

#include <cmath>

namespace gallery {

namespace {

// Layouts round to whole pixels; a box a pixel short of a measure cuts nothing.
constexpr int slack = 1;

// Parents named in a widget's path: enough to find the code that placed it.
constexpr int namedParents = 3;

QString measured(const char* side, int needs, int has) {
    return QStringLiteral("needs %1 px of %2, has %3").arg(needs).arg(QLatin1String(side)).arg(has);
}

// The box a line edit draws its text in: Qt's contents rect less the text margins, the icons
// of its actions and the two pixels it keeps clear on each side.
QRect lineEditTextRect(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.contentsRect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.state |= QStyle::State_Sunken;
    QRect box = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
    for (const QWidget* icon : edit.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!icon->isVisible()) continue;
        if (icon->geometry().center().x() < box.center().x()) box.setLeft(std::max(box.left(), icon->geometry().right() + 1));
        else box.setRight(std::min(box.right(), icon->geometry().left() - 1));
    }
    constexpr int clearance = 2;
    return box.adjusted(clearance, 0, -clearance, 0);
}

// A line edit not being typed in shows its whole text: Qt scrolls a text wider than the box
// to keep the caret in view, hiding its start or end, and elides a hint.
QString lineEditCut(const QLineEdit& edit) {
    if (edit.hasFocus()) return {};
    const int room = lineEditTextRect(edit).width();
    const QFontMetricsF metrics(edit.font());
    if (const QString shown = edit.displayText(); !shown.isEmpty()) {
        // Qt keeps a pixel for the caret beyond the text.
        const int needs = int(std::ceil(metrics.horizontalAdvance(shown))) + 1;
        return needs > room ? QStringLiteral("shows only part of its text: ") + measured("width", needs, room) : QString();
    }
    if (edit.placeholderText().isEmpty()) return {};
    const int needs = int(std::ceil(metrics.horizontalAdvance(edit.placeholderText())));
    return needs > room ? QStringLiteral("cuts its hint: ") + measured("width", needs, room) : QString();
}

// Where a multi-line editor shows the glyphs of `position`, across its viewport.
template <class Editor>
qreal glyphLeft(const Editor& editor, int position) {
    QTextCursor at(editor.document());
    at.setPosition(position);
    return editor.cursorRect(at).left();
}

// A multi-line editor shows each line whole inside its viewport and, with no scroll bar to
// say more is there, all of its lines.
template <class Editor>
QString editorCut(const Editor& editor, bool wraps) {
    const QScrollBar* across = editor.horizontalScrollBar();
    if (across->value() != 0) return QStringLiteral("is scrolled %1 px sideways").arg(across->value());
    if (wraps && across->maximum() > 0) return QStringLiteral("wraps, yet scrolls %1 px sideways").arg(across->maximum());
    const QScrollBar* down = editor.verticalScrollBar();
    if (down->maximum() > 0 && !down->isVisible()) return QStringLiteral("hides lines with no scroll bar to reach them");
    const int width = editor.viewport()->width();
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout) continue;
        const QString text = block.text();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            int first = line.textStart();
            int last = line.textStart() + line.textLength() - 1;
            while (first <= last && text.at(first).isSpace()) ++first;
            while (last >= first && text.at(last).isSpace()) --last;
            if (first > last) continue;
            const qreal left = glyphLeft(editor, block.position() + first);
            const qreal right = glyphLeft(editor, block.position() + last) + line.cursorToX(last + 1) - line.cursorToX(last);
            if (left < -slack || right > width + slack) {
                return QStringLiteral("shows the line \"%1\" from %2 to %3 px in a viewport %4 px wide")
                    .arg(text.mid(first, last - first + 1))
                    .arg(qRound(left))
                    .arg(qRound(right))
                    .arg(width);
            }
        }
    }
    return {};
}

// How a shown label's text does not fit its box, or nothing when it fits. Lines the text
// styles draw are judged as they are drawn; here only what a measure tells: a wrapped text
// shorter than its lines, a stock label or button narrower or shorter than its text.
QString sizeCut(const QWidget& widget) {
    const int width = widget.width();
    const int height = widget.height();
    if (const auto* styled = qobject_cast<const StyledText*>(&widget)) {
        if (styled->text().isEmpty() || !styled->hasHeightForWidth()) return {};
        const int needs = styled->heightForWidth(width);
        return needs > height + slack ? measured("height", needs, height) : QString();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) return lineEditCut(*edit);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return editorCut(*plain, plain->lineWrapMode() != QPlainTextEdit::NoWrap);
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) return editorCut(*rich, rich->lineWrapMode() != QTextEdit::NoWrap);
    QString text;
    bool wraps = false;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
        wraps = label->wordWrap();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    }
    if (text.isEmpty()) return {};
    if (wraps) {
        const int needs = widget.heightForWidth(width);
        return needs > height + slack ? measured("height", needs, height) : QString();
    }
    const QSize natural = widget.sizeHint();
    if (natural.width() > width + slack) return measured("width", natural.width(), width);
    if (natural.height() > height + slack) return measured("height", natural.height(), height);
    return {};
}

QString shownText(const QWidget& widget) {
    if (const auto* styled = qobject_cast<const StyledText*>(&widget)) return styled->text();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) return rich->toPlainText();
    return widget.accessibleName();
}

// A text is named once, with the first way it was found cut.
void addOnce(QList<CutText>& cuts, CutText cut) {
    for (const CutText& known : std::as_const(cuts))
        if (known.text == cut.text && known.widget == cut.widget) return;
    cuts.append(std::move(cut));
}

QString howCut(const AppTextStyle::CutLine& line) {
    using How = AppTextStyle::CutLine::How;
    // "reaches 3 px below its box"
    const auto past = [&line](const char* what) {
        const QRectF& drawn = line.drawn;
        const QRectF& room = line.room;
        QStringList sides;
        const auto side = [&sides](qreal over, const char* where) {
            if (over > slack) sides << QStringLiteral("%1 px %2").arg(int(std::ceil(over))).arg(QLatin1String(where));
        };
        side(room.left() - drawn.left(), "left of");
        side(drawn.right() - room.right(), "right of");
        side(room.top() - drawn.top(), "above");
        side(drawn.bottom() - room.bottom(), "below");
        return QStringLiteral("reaches %1 its %2").arg(sides.join(QStringLiteral(" and ")), QLatin1String(what));
    };
    switch (line.how) {
    case How::elided: return QStringLiteral("cut with an ellipsis");
    case How::pastBox: return past("box");
    case How::pastWidget: return past("widget");
    case How::clipped: return QStringLiteral("cut sideways by a clip: ") + measured("width", int(std::ceil(line.drawn.width())), int(line.room.width()));
    }
    return {};
}

}  // namespace

QString widgetPath(const QWidget* widget) {
    if (!widget) return QStringLiteral("a picture painted off screen");
    QString path = QString::fromLatin1(widget->metaObject()->className());
    int named = 0;
    for (const QWidget* above = widget->parentWidget(); above && named < namedParents; above = above->parentWidget()) {
        const QString type = QString::fromLatin1(above->metaObject()->className());
        if (type.startsWith(u'Q')) continue;
        path += QStringLiteral(" in ") + type;
        ++named;
    }
    return path;
}

Look lookAt(QWidget& window) {
    Look look;
    AppTextStyle::setCutObserver([&look](const AppTextStyle::CutLine& line) {
        const auto* widget = dynamic_cast<const QWidget*>(line.device);
        addOnce(look.cuts, {line.text, widgetPath(widget), howCut(line)});
    });
    look.picture = window.grab().toImage();
    AppTextStyle::setCutObserver({});

    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A widget a pixel across shows no text: it only stands in for one, as the field that
        // takes the phone's keyboard input does.
        if (!widget->isVisible() || widget->width() <= 1 || widget->height() <= 1) continue;
        if (const QString how = sizeCut(*widget); !how.isEmpty()) addOnce(look.cuts, {shownText(*widget), widgetPath(widget), how});
    }
    return look;
}

}  // namespace gallery
