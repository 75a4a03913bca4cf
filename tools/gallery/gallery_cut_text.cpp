#include "gallery_cut_text.h"

#include "theme/app_text_style.h"
#include "widgets/styled_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace gallery {

namespace {

// Layouts round to whole pixels; a box a pixel short of a measure cuts nothing.
constexpr int slack = 1;

// Parents named in a widget's path: enough to find the code that placed it.
constexpr int namedParents = 3;

QString measured(const char* side, int needs, int has) {
    return QStringLiteral("needs %1 px of %2, has %3").arg(needs).arg(QLatin1String(side)).arg(has);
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
    return widget.accessibleName();
}

void addOnce(QList<CutText>& cuts, CutText cut) {
    if (!cuts.contains(cut)) cuts.append(std::move(cut));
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
        addOnce(look.cuts, {line.text, widgetPath(widget),
                            line.elided ? QStringLiteral("cut with an ellipsis") : QStringLiteral("reaches past its box")});
    });
    look.picture = window.grab().toImage();
    AppTextStyle::setCutObserver({});

    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (const QString how = sizeCut(*widget); !how.isEmpty()) addOnce(look.cuts, {shownText(*widget), widgetPath(widget), how});
    }
    return look;
}

}  // namespace gallery
