/*
 * Paints the row from the right: the chevron against the right padding, then the text
 * right-aligned in what remains. The size hint adds up the same paddings, gap and chevron around
 * the text.
 */
#include "widgets/view_all_row.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"

#include <QPainter>

#include <cmath>

namespace {

// A colour that has a token is passed on as that token; one without is resolved first.
AppTextStyle rowStyle(const style::ViewAllRow& st) {
    return st.color.token() ? AppText::labelStrong().withColor(st.color.token())
                            : AppText::labelStrong().withColor(st.color.resolve());
}

}  // namespace

ViewAllRow::ViewAllRow(int count, Action onTap, QWidget* parent, const style::ViewAllRow& st)
    : PressScale(st.pressFactor, parent, *st.press), st_(st), count_(count) {
    setFocusRadius(st.focusRadius);
    setFocusGap(st.focusGap);
    // Needs count_, which the initializer has set by now; the count never changes later, so the
    // label is set once.
    setSemanticLabel(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
}

QString ViewAllRow::text() const { return QStringLiteral("View all ") + QString::number(count_); }

QSize ViewAllRow::faceSizeHint() const {
    // With paddings of 12, a text of 70.2, a gap of 4 and a chevron of 16 the width is 114.2,
    // rounded up to 115.
    return {int(std::ceil(2 * st_.paddingX + rowStyle(st_).advance(text()) + st_.chevronGap + st_.chevron)), st_.minHeight};
}

void ViewAllRow::paintFace(QPainter& painter, const QRectF& face) {
    const qreal chevron = st_.chevron;
    const QRectF icon(face.right() - st_.paddingX - chevron, face.center().y() - chevron / 2, chevron, chevron);
    IconPainter::paint(painter, AppIcons::chevronRight, icon, st_.color.resolve());
    const qreal left = face.left() + st_.paddingX;
    rowStyle(st_).drawLine(painter, QRectF(left, face.top(), icon.left() - st_.chevronGap - left, face.height()),
                     text(), Qt::AlignRight | Qt::AlignVCenter);
}
