#include "widgets/shortcuts_dialog.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/curves.h"
#include "theme/shadows.h"
#include "widgets/app_sheet_route.h"
#include "widgets/global_shortcuts.h"
#include "widgets/modal_close_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

ShortcutRow keys(std::initializer_list<QString> caps, const char* description) {
    return {QStringList(caps), QString::fromUtf8(description)};
}

QLabel* styledLabel(const QString& text, const AppTextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

// One key as a cap: the key text on surface2 inside a hairline border.
class KeyCap final : public QWidget {
public:
    KeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const auto style = AppText::labelStrong();
        return QSize(int(std::ceil(style.advance(text_) + 2 * padX)), int(std::ceil(style.size * 1.2 + 2 * padY)));
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface2());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const auto style = AppText::labelStrong().withHeight(1.2);
        style.drawLine(p, QRectF(rect()).adjusted(padX, padY, -padX, -padY), text_, Qt::AlignCenter);
    }

private:
    static constexpr qreal padX = 8;
    static constexpr qreal padY = 3;
    QString text_;
};

// A group: its title in capitals, then a line per row with the description and the caps.
QWidget* groupBlock(const ShortcutGroup& group, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setAccessibleName(group.title);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(0);
    auto* title = styledLabel(group.title.toUpper(), AppText::overline(), block);
    column->addWidget(title);
    column->addSpacing(6);
    for (const ShortcutRow& row : group.rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 5, 0, 5);
        line->setSpacing(0);
        auto* description = styledLabel(row.description, AppText::labelLg(), block);
        description->setWordWrap(true);
        line->addWidget(description, 1);
        line->addSpacing(12);
        for (int i = 0; i < row.keys.size(); ++i) {
            if (i > 0) {
                line->addSpacing(4);
                line->addWidget(styledLabel(QStringLiteral("+"), AppText::footnote(), block), 0, Qt::AlignVCenter);
                line->addSpacing(4);
            }
            line->addWidget(new KeyCap(row.keys[i], block), 0, Qt::AlignVCenter);
        }
        column->addLayout(line);
    }
    return block;
}

// The card's surface: bg, a hairline border, radius 20.
class ShortcutsCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::bg());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ShortcutsDialogRoute::radius,
                          ShortcutsDialogRoute::radius);
    }
};

}  // namespace

// The groups in one column, or in two of equal width 32 apart: the first half (rounded up) on
// the left.
class ShortcutGroupsView final : public QWidget {
public:
    ShortcutGroupsView(const QList<ShortcutGroup>& groups, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(32);
        for (auto*& column : columns_) {
            auto* holder = new QWidget(this);
            column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            row->addWidget(holder, 1, Qt::AlignTop);
        }
        for (const auto& group : groups) blocks_ << groupBlock(group, this);
        setColumns(1);
    }

    int columns() const { return count_; }
    void setColumns(int count) {
        count_ = count;
        const int left = count == 2 ? int(blocks_.size() + 1) / 2 : int(blocks_.size());
        for (int i = 0; i < blocks_.size(); ++i) {
            QVBoxLayout* into = columns_[i < left ? 0 : 1];
            into->addWidget(blocks_[i]);
        }
        for (auto* column : columns_) {
            column->addStretch(1);
            // Keep one trailing stretch only.
            for (int i = column->count() - 2; i >= 0; --i)
                if (!column->itemAt(i)->widget()) delete column->takeAt(i);
        }
        columns_[1]->parentWidget()->setVisible(count == 2);
    }

private:
    std::array<QVBoxLayout*, 2> columns_{};
    QList<QWidget*> blocks_;
    int count_ = 1;
};

QList<ShortcutGroup> shortcutGroups(bool phone) {
    const QString reserved = GlobalShortcuts::reservedLabel();
    const QString ctrl = QStringLiteral("Ctrl");
    if (phone) {
        return {
            {QStringLiteral("Phone"),
             {keys({ctrl, QStringLiteral("B")}, "Back"),
              keys({QStringLiteral("Right-click")}, "Long press"),
              keys({ctrl, QStringLiteral("H")}, "Home"),
              keys({ctrl, QStringLiteral("Tab")}, "Recent apps"),
              keys({ctrl, QStringLiteral("R")}, "Rotate"),
              keys({ctrl, QStringLiteral("Up")}, "Volume up"),
              keys({ctrl, QStringLiteral("Down")}, "Volume down"),
              keys({ctrl, QStringLiteral("M")}, "Sound on or off"),
              keys({ctrl, QStringLiteral("S")}, "Screenshot"),
              keys({ctrl, QStringLiteral("C")}, "Copy from the phone to this computer"),
              keys({ctrl, QStringLiteral("X")}, "Cut from the phone to this computer"),
              keys({ctrl, QStringLiteral("V")}, "Type what this computer copied")}},
            {QStringLiteral("Window"),
             {keys({QStringLiteral("F11")}, "Fullscreen"),
              keys({ctrl, QStringLiteral("K")}, "Show the controls"),
              keys({QStringLiteral("Esc")}, "Close what is open, then leave the phone"),
              keys({ctrl, QStringLiteral("/")}, "This list")}},
        };
    }
    return {
        {QStringLiteral("Go to"),
         {keys({ctrl, QStringLiteral("1 \u2013 5")}, "Devices, Store, Wallet, Proxies, Learn"),
          keys({ctrl, QStringLiteral("Tab")}, "Next section"),
          keys({ctrl, QStringLiteral("Shift"), QStringLiteral("Tab")}, "Previous section"),
          keys({QStringLiteral("Alt"), QStringLiteral("Left")}, "Back"),
          keys({ctrl, QStringLiteral(",")}, "Settings")}},
        {QStringLiteral("Phones"),
         {keys({reserved, QStringLiteral("N")}, "Get a new phone"),
          keys({ctrl, QStringLiteral("R")}, "Refresh"),
          keys({QStringLiteral("F5")}, "Refresh"),
          keys({ctrl, QStringLiteral("Shift"), QStringLiteral("O")}, "Open the phone in its own window"),
          keys({reserved, QStringLiteral("W")}, "Close what is open")}},
        {QStringLiteral("Text"),
         {keys({ctrl, QStringLiteral("C")}, "Copy"),
          keys({ctrl, QStringLiteral("X")}, "Cut"),
          keys({ctrl, QStringLiteral("V")}, "Paste"),
          keys({ctrl, QStringLiteral("A")}, "Select all"),
          keys({QStringLiteral("Right-click")}, "Copy, paste and select from a menu")}},
        {QStringLiteral("Help"),
         {keys({ctrl, QStringLiteral("K")}, "Search everything"),
          // Not the phones' alone: a page with a search of its own takes it, elsewhere it is Ctrl+K.
          keys({ctrl, QStringLiteral("F")}, "Search this page; elsewhere, everything"),
          keys({ctrl, QStringLiteral("/")}, "This list"),
          keys({QStringLiteral("F1")}, "This list")}},
    };
}

ShortcutsDialogRoute::ShortcutsDialogRoute(bool phone)
    : ModalRoute(duration, Curves::easeOutCubic()), phone_(phone), card_(new ShortcutsCard(this)) {
    setBarrier(&AppColors::scrim);
    setBarrierLabel(QStringLiteral("Close keyboard shortcuts"));
    card_->setAccessibleName(QStringLiteral("Keyboard shortcuts"));

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(0);
    header_ = new QWidget(card_);
    auto* header = new QVBoxLayout(header_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(styledLabel(QStringLiteral("Keyboard shortcuts"), AppText::titleXs(), header_), 1);
    titleRow->addWidget(new ModalCloseButton(QStringLiteral("Close keyboard shortcuts"), {}, header_));
    header->addLayout(titleRow);
    header->addWidget(styledLabel(QStringLiteral("Esc closes this list."), AppText::footnote(), header_));
    column->addWidget(header_);

    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    groups_ = new ShortcutGroupsView(shortcutGroups(phone), nullptr);
    scroll_->setWidget(groups_);
    // The card paints the ground; setWidget turned the fill on.
    groups_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
}

int ShortcutsDialogRoute::columns() const { return groups_->columns(); }

void ShortcutsDialogRoute::placeContent() {
    const qreal maxWidth = phone_ ? phoneWidth : mainWidth;
    // Asked with a height of 0: only the width decides.
    const qreal gap = modalFillsWindow(size(), QSizeF(maxWidth + 2 * margin, 0)) ? 0 : margin;
    const qreal w = std::max<qreal>(0, std::min(maxWidth, width() - 2 * gap));
    const qreal contentWidth = w - 48;
    const int count = contentWidth >= twoColumnsFrom && shortcutGroups(phone_).size() > 1 ? 2 : 1;
    if (count != groups_->columns()) groups_->setColumns(count);
    groups_->adjustSize();
    const int groupsHeight = groups_->hasHeightForWidth() ? groups_->heightForWidth(int(contentWidth))
                                                          : groups_->sizeHint().height();
    const qreal natural = 22 + header_->sizeHint().height() + groupsHeight + 22;
    const qreal h = std::min({natural, maxHeightFactor * height(), height() - 2 * gap});
    // Where everything fits, no bar: one shown while the card was still small would keep the
    // groups narrower, a row that only just fit would wrap, and the bar would stay for it.
    scroll_->setVerticalScrollBarPolicy(h < natural ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    card_->setGeometry(QRectF((width() - w) / 2, (height() - h) / 2, w, h).toRect());
}

void ShortcutsDialogRoute::paintEvent(QPaintEvent* event) {
    ModalRoute::paintEvent(event);
    if (isTransitioning()) return;   // the snapshot fades without its shadow
    QPainter p(this);
    Shadows::paint(p, Shadows::card(), QRectF(card_->geometry()), radius);
}

QCoro::Task<> showShortcutsDialog(QWidget* context, bool phone) {
    co_await ModalRoute::open(context, new ShortcutsDialogRoute(phone));
}
