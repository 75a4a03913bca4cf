#include "gallery_cut_text.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The gallery's check of cut text, on labels placed by hand on a page.

namespace {

const QString longLine = QStringLiteral("Data kept until December 22, then the phone is wiped");
const QString shortLine = QStringLiteral("Renews Dec 17");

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
        AppText::body().drawLine(painter, QRectF(0, height() - 6, width(), 20), shortLine);
    }
};

struct CutCase {
    const char* what;
    std::function<void(QWidget* page)> place;
    const char* cutText;   // the text reported, or none
    const char* how;       // how it is reported to be cut
    const char* widget;    // the class it is reported in
};

TEST(GalleryCutText, FindsTheTextsCutWhereTheyAreNotMeantToBe) {
    const CutCase cases[] = {
        {"a line with room", [](QWidget* page) { styled(shortLine, page, {10, 10, 300, 24}); }, nullptr, "", ""},
        {"a line cut with an ellipsis", [](QWidget* page) { styled(longLine, page, {10, 10, 90, 24}); }, "Data kept until",
         "cut with an ellipsis", "StyledText"},
        {"a name cut by design",
         [](QWidget* page) { styled(longLine, page, {10, 10, 90, 24})->setElision(AppTextStyle::Elision::byDesign); }, nullptr,
         "", ""},
        {"a line too low for its glyphs", [](QWidget* page) { styled(shortLine, page, {10, 10, 300, 7}); }, "Renews Dec 17",
         "reaches past its box", "StyledText"},
        {"wrapped lines in too little height", [](QWidget* page) { styled(longLine, page, {10, 10, 120, 24}, true); },
         "Data kept until", "needs", "StyledText"},
        {"wrapped lines with their height",
         [](QWidget* page) {
             auto* label = styled(longLine, page, {10, 10, 120, 24}, true);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = std::make_unique<QWidget>();
        page->resize(400, 200);
        c.place(page.get());
        page->show();
        const gallery::Look look = gallery::lookAt(*page);
        EXPECT_EQ(look.picture.size(), page->size());
        if (!c.cutText) {
            EXPECT_TRUE(look.cuts.isEmpty()) << look.cuts.value(0).text.toStdString() << ": " << look.cuts.value(0).how.toStdString();
            continue;
        }
        ASSERT_EQ(look.cuts.size(), 1);
        EXPECT_TRUE(look.cuts.first().text.startsWith(QLatin1String(c.cutText))) << look.cuts.first().text.toStdString();
        EXPECT_TRUE(look.cuts.first().how.startsWith(QLatin1String(c.how))) << look.cuts.first().how.toStdString();
        EXPECT_EQ(look.cuts.first().widget, QLatin1String(c.widget));
    }
}

}  // namespace
