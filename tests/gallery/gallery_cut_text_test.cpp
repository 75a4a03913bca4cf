/*
 * Places one widget at a time on a 400 by 200 page and checks what gallery::lookAt reports as cut
 * text. Each table row holds a function that sets up its widget, and either the start of the one
 * report expected or nothing at all. Many rows have a counterpart in which a similar text has
 * room, is marked as meant to be cut or is hidden, so that false alarms fail as well as missed
 * cuts. Labels, hand-painted text and editors are covered.
 */
#include "gallery_cut_text.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The gallery's check of cut text, on labels placed by hand on a page.

namespace {

const QString longLine = QStringLiteral("Data kept until December 22, then the phone is wiped");
const QString shortLine = QStringLiteral("Renews Dec 17");

// The page becomes the parent and deletes the label with itself, so the rows may drop the returned
// pointer. The same goes for the other helpers. The box is x, y, width and height within the page.
StyledText* styled(const QString& text, QWidget* page, QRect box, bool wrap = false) {
    auto* label = new StyledText(text, [] { return AppText::body(); }, wrap, page);
    label->setGeometry(box);
    return label;
}

QLabel* stock(const QString& text, QWidget* page, QRect box, bool wrap = false) {
    auto* label = new QLabel(text, page);
    label->setWordWrap(wrap);
    label->setGeometry(box);
    return label;
}

// Draws its text well below its box, with the painter clipped to the box: a row scrolling out.
class ClippedRow final : public QWidget {
public:
    explicit ClippedRow(QWidget* page) : QWidget(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setClipRect(rect());
        // In the test's row, 24 px high, the line's box runs from 18 to 38, so only 6 px of it lie
        // inside the clip. This must not be reported.
        AppText::body().drawLine(painter, QRectF(0, height() - 6, width(), 20), shortLine);
    }
};

// Paints its text itself, the way a card or a tip does, in a box of its own (a plain QWidget
// to the check, having no meta-object of its own).
class PaintedText final : public QWidget {
public:
    enum class Drawn { wrapped, line, lineClippedAcross };
    PaintedText(QWidget* page, QString text, QRectF box, Drawn drawn)
        : QWidget(page), text_(std::move(text)), box_(box), drawn_(drawn) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        switch (drawn_) {
        case Drawn::wrapped: AppText::body().drawWrapped(painter, box_, text_); break;
        // Aligned to the top, so in a box 12 px high the descenders pass its lower edge. The
        // widget around it is 40 px high and hides nothing of them.
        case Drawn::line: AppText::body().drawLine(painter, box_, text_, Qt::AlignLeft | Qt::AlignTop); break;
        case Drawn::lineClippedAcross:
            // The clip is 60 px wide but as high as the widget, so the line loses its right end
            // and no height. Unlike the row clipped from below, this must be reported.
            painter.setClipRect(QRectF(box_.left(), 0, 60, height()));
            AppText::body().drawLine(painter, box_, text_);
            break;
        }
    }

private:
    QString text_;
    QRectF box_;
    Drawn drawn_;
};

QLineEdit* lineEdit(QWidget* page, QRect box, const QString& text, const QString& hint = {}) {
    auto* edit = new QLineEdit(text, page);
    edit->setPlaceholderText(hint);
    edit->setGeometry(box);
    return edit;
}

QPlainTextEdit* plainEdit(QWidget* page, QRect box, const QString& text) {
    auto* edit = new QPlainTextEdit(text, page);
    edit->setGeometry(box);
    return edit;
}

struct CutCase {
    const char* what;
    std::function<void(QWidget* page)> place;
    // With nullptr no report may come, and `how` and `widget` are not looked at. Otherwise this
    // and `how` are only the beginnings of what is expected.
    const char* cutText;   // the text reported, or none
    const char* how;       // how it is reported to be cut
    const char* widget;    // the class it is reported in
};

TEST(GalleryCutText, FindsTheTextsCutWhereTheyAreNotMeantToBe) {
    // The name cut by design has the same text and the same 90 px as the row before it, so only
    // the elision setting can account for the silence.
    const CutCase cases[] = {
        {"a line with room", [](QWidget* page) { styled(shortLine, page, {10, 10, 300, 24}); }, nullptr, "", ""},
        {"a line cut with an ellipsis", [](QWidget* page) { styled(longLine, page, {10, 10, 90, 24}); }, "Data kept until",
         "cut with an ellipsis", "StyledText"},
        {"a name cut by design",
         [](QWidget* page) { styled(longLine, page, {10, 10, 90, 24})->setElision(AppTextStyle::Elision::byDesign); }, nullptr,
         "", ""},
        {"a line too low for its glyphs", [](QWidget* page) { styled(shortLine, page, {10, 10, 300, 7}); }, "Renews Dec 17",
         "reaches", "StyledText"},
        {"wrapped lines in too little height", [](QWidget* page) { styled(longLine, page, {10, 10, 120, 24}, true); },
         "Data kept until", "reaches", "StyledText"},
        {"wrapped lines with their height",
         [](QWidget* page) {
             auto* label = styled(longLine, page, {10, 10, 120, 24}, true);
             // The label itself says what height its lines need at 120 px, so the row does not
             // depend on the font's measures.
             label->resize(120, label->heightForWidth(120));
         },
         nullptr, "", ""},
        {"a stock label narrower than its text", [](QWidget* page) { stock(longLine, page, {10, 10, 80, 30}); },
         "Data kept until", "needs", "QLabel"},
        {"a wrapped stock label with its height",
         [](QWidget* page) {
             auto* label = stock(longLine, page, {10, 10, 140, 30}, true);
             label->resize(140, label->heightForWidth(140));
         },
         nullptr, "", ""},
        {"a cut label that is hidden", [](QWidget* page) { styled(longLine, page, {10, 10, 90, 24})->hide(); }, nullptr, "", ""},
        {"a row clipped on purpose", [](QWidget* page) { (new ClippedRow(page))->setGeometry(10, 10, 300, 24); }, nullptr, "", ""},
        {"a line clipped across",
         [](QWidget* page) {
             (new PaintedText(page, shortLine, {0, 0, 300, 24}, PaintedText::Drawn::lineClippedAcross))->setGeometry(10, 10, 300, 24);
         },
         "Renews Dec 17", "cut sideways by a clip", "QWidget"},
        {"descenders below the box painted in",
         [](QWidget* page) {
             (new PaintedText(page, QStringLiteral("Sharing by invite"), {0, 0, 300, 12}, PaintedText::Drawn::line))
                 ->setGeometry(10, 10, 300, 40);
         },
         "Sharing by invite", "reaches", "QWidget"},
        {"painted wrapped lines in too little height",
         [](QWidget* page) { (new PaintedText(page, longLine, {0, 0, 120, 30}, PaintedText::Drawn::wrapped))->setGeometry(10, 10, 300, 100); },
         "Data kept until", "reaches", "QWidget"},
        {"painted wrapped lines with their height",
         [](QWidget* page) { (new PaintedText(page, longLine, {0, 0, 120, 100}, PaintedText::Drawn::wrapped))->setGeometry(10, 10, 300, 100); },
         nullptr, "", ""},
        {"a line edit that fits its text", [](QWidget* page) { lineEdit(page, {10, 10, 300, 30}, shortLine); }, nullptr, "", ""},
        {"a line edit narrower than its text", [](QWidget* page) { lineEdit(page, {10, 10, 120, 30}, longLine); },
         "Data kept until", "shows only part of its text", "QLineEdit"},
        {"a line edit narrower than its hint", [](QWidget* page) { lineEdit(page, {10, 10, 120, 30}, {}, longLine); },
         "Data kept until", "cuts its hint", "QLineEdit"},
        {"a multi-line editor whose lines wrap", [](QWidget* page) { plainEdit(page, {10, 10, 200, 120}, longLine); }, nullptr, "", ""},
        {"a multi-line editor scrolled sideways",
         [](QWidget* page) {
             auto* edit = plainEdit(page, {10, 10, 200, 120}, longLine);
             edit->setLineWrapMode(QPlainTextEdit::NoWrap);
             edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             // Shown early because setValue keeps within the scroll bar's range, which is known
             // only once the editor has been laid out; before that the 5 would be cut to 0. The
             // bar is hidden by its policy but still moves the text.
             page->show();
             edit->horizontalScrollBar()->setValue(5);
         },
         "Data kept until", "is scrolled 5 px sideways", "QPlainTextEdit"},
        {"a multi-line editor whose line runs past its end",
         [](QWidget* page) {
             auto* edit = plainEdit(page, {10, 10, 200, 120}, longLine);
             edit->setLineWrapMode(QPlainTextEdit::NoWrap);
             // Not scrolled, unlike the row above: here the line simply goes on past the right
             // edge, with no bar to show it.
             edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         },
         "Data kept until", "shows the line", "QPlainTextEdit"},
        {"a multi-line editor hiding lines with no scroll bar",
         [](QWidget* page) {
             auto* edit = plainEdit(page, {10, 10, 200, 40}, QStringLiteral("one\ntwo\nthree\nfour\nfive"));
             // Five lines do not fit in 40 px, and without the bar nothing tells that more follow.
             edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         },
         "one", "hides lines", "QPlainTextEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each row, so no widget of an earlier one can add a report.
        auto page = std::make_unique<QWidget>();
        page->resize(400, 200);
        c.place(page.get());
        // Showing the page does not bring back a child that was hidden explicitly, which the row
        // with the hidden label depends on.
        page->show();
        const gallery::Look look = gallery::lookAt(*page);
        EXPECT_EQ(look.picture.size(), page->size());
        if (!c.cutText) {
            EXPECT_TRUE(look.cuts.isEmpty()) << look.cuts.value(0).text.toStdString() << ": " << look.cuts.value(0).how.toStdString();
            continue;
        }
        // first() below needs an entry, so this has to stop the test rather than only note the
        // failure. Exactly one is asked for: a text reported twice fails too.
        ASSERT_EQ(look.cuts.size(), 1);
        EXPECT_TRUE(look.cuts.first().text.startsWith(QLatin1String(c.cutText))) << look.cuts.first().text.toStdString();
        EXPECT_TRUE(look.cuts.first().how.startsWith(QLatin1String(c.how))) << look.cuts.first().how.toStdString();
        EXPECT_EQ(look.cuts.first().widget, QLatin1String(c.widget));
    }
}

}  // namespace
