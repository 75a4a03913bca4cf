/*
 * Builds the heading as one row: back chip, a column of title over subtitle, then the trailing
 * view. The constructor does all the layout; afterwards the setters only reach the two text
 * widgets it kept. The subtitle's style function refers to the style passed in, so that style must
 * outlive the header.
 */
#include "widgets/screen_header.h"

#include "theme/app_text.h"
#include "widgets/back_chip.h"
#include "widgets/page_name.h"
#include "widgets/styled_text.h"
#include "widgets/tap_target_inset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ScreenHeader::ScreenHeader(Options o, QWidget* parent, const style::ScreenHeader& st) : QWidget(parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (o.onBack) {
        // The callback is moved out here, so later code tests back_ rather than o.onBack.
        back_ = new BackChip(std::move(o.onBack), nullptr, *st.backChip);
        row->addWidget(new TapTargetInset(back_, BackChip::overhang, TapTargetInset::Direction::left));
        // The overhang handed to the inset is taken off the gap again; the cast drops any
        // fraction.
        row->addSpacing(int(st.backGap - BackChip::overhang));
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(st.subtitleGap);
    // Copied because the options die with the constructor while the style function lives on in the
    // title.
    const auto titleStyle = o.titleStyle;
    title_ = new StyledText(o.title, [titleStyle] { return titleStyle ? *titleStyle : AppText::titleXs(); });
    column->addWidget(title_);
    subtitle_ = new StyledText(o.subtitle, [&st] { return AppText::caption().withColor(st.subtitle); });
    if (o.subtitle.isEmpty()) subtitle_->hide();
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    if (o.trailing) row->addWidget(o.trailing);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(back_ ? new PageName(content) : content);
}

QString ScreenHeader::title() const { return title_->text(); }

void ScreenHeader::setTitle(const QString& title) { title_->setText(title); }

QString ScreenHeader::subtitle() const { return subtitle_->text(); }

void ScreenHeader::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}
