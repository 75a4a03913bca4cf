#include "widgets/app_sidebar.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "widgets/press_scale.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

struct SidebarSection {
    int index;
    const IconSpec* icon;
    const char* label;
};

const std::array<SidebarSection, 5>& sidebarSections() {
    static const std::array<SidebarSection, 5> sections = {{
        {0, &AppIcons::phones, "Devices"},
        {1, &AppIcons::tag, "Store"},
        {4, &AppIcons::wallet, "Wallet"},
        {6, &AppIcons::shield, "Proxies"},
        {5, &AppIcons::book, "Learn"},
    }};
    return sections;
}

// One section row (full form) or rail item: icon, and the label unless in the rail.
class SidebarRow final : public PressScale {
public:
    SidebarRow(const IconSpec& icon, const QString& label, bool rail, QWidget* parent)
        : PressScale(rail ? 0.94 : 0.99, parent), icon_(icon), label_(label), rail_(rail) {
        setSemanticLabel(label);
        setFocusRadius(10);
    }
    void setChosen(bool chosen) {
        chosen_ = chosen;
        setSelected(chosen);
        update();
    }

protected:
    QSize faceSizeHint() const override { return rail_ ? QSize(44, 40) : QSize(AppSidebar::fullWidth - 24, 40); }
    void paintFace(QPainter& p, const QRectF& face) override {
        p.setRenderHint(QPainter::Antialiasing);
        const auto state = pressState();
        if (chosen_ || state.hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(chosen_ ? AppColors::accentSoft() : AppColors::withAlpha(AppColors::textPrimary(), 0.05));
            p.drawRoundedRect(face, 10, 10);
        }
        const QColor iconColor = chosen_ ? AppColors::accent() : AppColors::textSecondary();
        if (rail_) {
            IconPainter::paint(p, icon_, QRectF(face.center() - QPointF(9, 9), QSizeF(18, 18)), iconColor);
            return;
        }
        IconPainter::paint(p, icon_, QRectF(face.left() + 10, face.center().y() - 9, 18, 18), iconColor);
        const auto style = AppText::labelLg();
        p.setFont(style.font());
        p.setPen(chosen_ ? AppColors::accent() : AppColors::textPrimary());
        const QRectF text(face.left() + 40, face.top(), face.width() - 50, face.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(label_, Qt::ElideRight, int(text.width())));
    }

private:
    const IconSpec& icon_;
    QString label_;
    bool rail_;
    bool chosen_ = false;
};

}  // namespace

AppSidebar::AppSidebar(AppSidebarInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 12);
    layout->setSpacing(4);
    rebuild();
}

QString AppSidebar::sectionLabel(int section) {
    for (const auto& entry : sidebarSections())
        if (entry.index == section) return QString::fromLatin1(entry.label);
    return {};
}

void AppSidebar::setInputs(AppSidebarInputs inputs) {
    const bool formChanged = inputs.rail != inputs_.rail || bool(inputs.onFold) != bool(inputs_.onFold);
    inputs_ = std::move(inputs);
    if (formChanged) {
        rebuild();
        return;
    }
    // Same form: the rows stay (and keep the focus); only the choice moves.
    const int chosen = inputs_.rail && inputs_.swapped ? *inputs_.swapped : inputs_.tab;
    for (int i = 0; i < rows_.size(); ++i)
        static_cast<SidebarRow*>(rows_[i])->setChosen(sidebarSections()[size_t(i)].index == chosen);
    update();
}

QSize AppSidebar::sizeHint() const { return QSize(preferredWidth(), 600); }

void AppSidebar::rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later, not now: the press that changed the form may come from this row.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    fold_ = nullptr;
    setFixedWidth(preferredWidth());
    const bool rail = inputs_.rail;
    const Qt::Alignment align = rail ? Qt::AlignHCenter : Qt::AlignLeft;
    // Read at press time: the shell hands new inputs as it navigates.
    if (rail || inputs_.onFold) {
        auto* fold = new SidebarRow(rail ? AppIcons::chevronRight : AppIcons::chevronLeft,
                                    rail ? QStringLiteral("Expand sidebar") : QStringLiteral("Collapse sidebar"),
                                    true, this);
        fold->setTapAction([this] {
            if (inputs_.onFold) inputs_.onFold();
        });
        fold->setToolTip(fold->semanticLabel());
        layout->addWidget(fold, 0, rail ? Qt::AlignHCenter : Qt::AlignRight);
        fold_ = fold;
    }
    layout->addSpacing(10);
    const int chosen = rail && inputs_.swapped ? *inputs_.swapped : inputs_.tab;
    for (const auto& entry : sidebarSections()) {
        auto* row = new SidebarRow(*entry.icon, QString::fromLatin1(entry.label), rail, this);
        row->setInMutuallyExclusiveGroup(true);
        row->setChosen(entry.index == chosen);
        row->setTapAction([this, section = entry.index] {
            if (inputs_.onSection) inputs_.onSection(section);
        });
        if (rail) row->setToolTip(row->semanticLabel());
        layout->addWidget(row, 0, align | Qt::AlignTop);
        rows_ << row;
    }
    layout->addStretch(1);
    updateGeometry();
}

void AppSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::sheen(AppColors::navSurface(), 0.02));
    // edgeLit laid over divider
    const QRect edge(width() - 1, 0, 1, height());
    p.fillRect(edge, AppColors::divider());
    p.fillRect(edge, AppColors::edgeLit());
}
