#include "widgets/styled_text.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"

#include "support/run_task.h"

#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

AppTextStyle note() { return AppText::interfaceStyle(400, 12.5, 17, &AppColors::textMuted); }

TEST(StyledTextByLines, KeepsHardBreaksAndStacksLinesAtTheStyleLineHeight) {
    StyledText text(QStringLiteral("You can leave; we'll notify you\nwhen it's ready."), note);
    text.setWrapByLines(true);
    EXPECT_TRUE(text.hasHeightForWidth());
    const int wide = text.sizeHint().width();
    EXPECT_EQ(text.lines(wide), (QStringList{QStringLiteral("You can leave; we'll notify you"), QStringLiteral("when it's ready.")}));
    EXPECT_EQ(text.heightForWidth(wide), 34);
    EXPECT_EQ(text.sizeHint().height(), 34);
    // The widest line decides the width, not the text as one run.
    EXPECT_LT(wide, int(std::ceil(note().advance(text.text()))));
}

TEST(StyledTextByLines, WrapsLongLinesAtWordsAndTakesTheirHeight) {
    StyledText text(QStringLiteral("Your payment has been refunded in full and Studio has been removed. Nothing was charged."), note);
    text.setWrapByLines(true);
    const QStringList lines = text.lines(160);
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines.join(u' '), text.text());
    for (const QString& line : lines) EXPECT_LE(note().advance(line), 160) << line.toStdString();
    EXPECT_EQ(text.heightForWidth(160), lines.size() * 17);
    // An empty paragraph still takes its line.
    text.setText(QStringLiteral("a\n\nb"));
    EXPECT_EQ(text.lines(160).size(), 3);
}

TEST(StyledTextByLines, ALineLimitHoldsTheHeightAndCutsTheLastLine) {
    StyledText text(QStringLiteral("Your payment has been refunded in full and Studio has been removed. Nothing was charged."), note);
    text.setMaximumLines(2);
    ASSERT_GT(text.lines(160).size(), 2);
    EXPECT_EQ(text.heightForWidth(160), 34);
    // Hard breaks count against the limit too.
    text.setText(QStringLiteral("a\nb\nc"));
    EXPECT_EQ(text.heightForWidth(160), 34);
    // Within the limit nothing changes.
    text.setText(QStringLiteral("Short."));
    EXPECT_EQ(text.heightForWidth(160), 17);
}

}  // namespace

namespace {

// Some texts measured one way fit their width exactly and wrapped the other way do not.
TEST(StyledTextWrapped, TextAtItsNaturalWidthStaysOneLine) {
    const auto label = [] { return AppText::labelLg(); };
    for (const char* words : {"Renewals and expiry", "Open and control your phone", "Balance and top-ups"}) {
        SCOPED_TRACE(words);
        StyledText text(QString::fromLatin1(words), label, true);
        const int line = int(std::ceil(label().lineHeight()));
        EXPECT_EQ(text.sizeHint().height(), line);
        EXPECT_EQ(text.heightForWidth(text.sizeHint().width()), line);
        EXPECT_GT(text.heightForWidth(text.sizeHint().width() / 2), line);
    }
}

// Painted at that width, the line is drawn whole: its last word is not wrapped away.
TEST(StyledTextWrapped, TextAtItsNaturalWidthIsPaintedWhole) {
    const auto label = [] { return AppText::labelLg(); };
    for (const char* words : {"Renewals and expiry", "Open and control your phone", "Balance and top-ups"}) {
        SCOPED_TRACE(words);
        const QString text = QString::fromLatin1(words);
        StyledText widget(text, label, true);
        widget.resize(widget.sizeHint());
        QImage shot(widget.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        widget.render(&shot, {}, {}, QWidget::DrawChildren);
        // Ink in the last word's stretch of the line.
        const QString last = text.section(u' ', -1);
        const int from = int(std::ceil(label().advance(text) - label().advance(last))) + 1;
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = from; x < shot.width(); ++x) inked += qAlpha(shot.pixel(x, y)) > 0;
        EXPECT_GT(inked, 10);
    }
}

}  // namespace

namespace {

// Counts the paints of one widget and the layout requests of another.
class EventCounter : public QObject {
public:
    EventCounter(QWidget* painted, QWidget* laidOut) : painted_(painted), laidOut_(laidOut) {
        painted->installEventFilter(this);
        laidOut->installEventFilter(this);
    }
    int paints = 0;
    int layouts = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == painted_ && event->type() == QEvent::Paint) ++paints;
        if (watched == laidOut_ && event->type() == QEvent::LayoutRequest) ++layouts;
        return false;
    }

private:
    QWidget* painted_;
    QWidget* laidOut_;
};

TEST(StyledTextSetText, TheSameTextAgainNeitherMeasuresNorPaints) {
    int styled = 0;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* text = new StyledText(QStringLiteral("Balance and top-ups"), [&styled] {
        ++styled;
        return note();
    });
    layout->addWidget(text);
    EventCounter counter(text, &host);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > 0; }));
    test::drainEvents();
    counter.paints = 0;
    counter.layouts = 0;
    const int measured = styled;

    text->setText(QStringLiteral("Balance and top-ups"));
    test::drainEvents();
    EXPECT_EQ(counter.layouts, 0);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(styled, measured);

    // A new text is laid out and painted, so the counts above would have seen it.
    text->setText(QStringLiteral("Renewals and expiry"));
    test::drainEvents();
    EXPECT_GT(counter.layouts, 0);
    EXPECT_GT(counter.paints, 0);
    EXPECT_GT(styled, measured);
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Renewals and expiry"));
}

}  // namespace
