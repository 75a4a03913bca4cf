#include "widgets/sidebar_phones.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/announce.h"
#include "widgets/shimmer.h"
#include "widgets/sidebar_group_tree.h"
#include "widgets/sidebar_phone_list.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr qreal phonesNoteSize = 11.5;
constexpr qreal noPhonesLineHeight = 1.45;
constexpr std::array<int, 4> skeletonNameWidths = {120, 92, 136, 104};

// A text at the top of its page, inset as given.
QWidget* phonesNotePage(StyledText* text, const QMargins& inset) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(inset);
    column->setSpacing(0);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

// Four rows of blocks standing for phones while the first load runs, under one shimmer.
class LoadingRows final : public QWidget {
public:
    LoadingRows() {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const int width : skeletonNameWidths) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(22, 10, 22, 10);
            row->setSpacing(0);
            row->addWidget(new SkeletonBlock(8, 8, 4), 0, Qt::AlignVCenter);
            row->addSpacing(10);
            row->addWidget(new SkeletonBlock(width, 11, 6), 0, Qt::AlignVCenter);
            row->addStretch(1);
            row->addWidget(new SkeletonBlock(24, 10, 6), 0, Qt::AlignVCenter);
            column->addLayout(row);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new Shimmer(rows));
        layout->addStretch(1);
        setAccessibleName(QStringLiteral("Loading phones"));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        announce(this, accessibleName());
    }
};

}  // namespace

SidebarPhones::SidebarPhones(QWidget* parent)
    : QStackedWidget(parent), model_(new SidebarPhoneModel(this)), list_(new SidebarPhoneList(model_)),
      tree_(new SidebarGroupTree) {
    auto* noMatch = new StyledText(QStringLiteral("No phones match"), [] {
        return AppText::footnote().withSize(phonesNoteSize).withColor(&AppColors::textMuted);
    });
    noMatch_ = phonesNotePage(noMatch, QMargins(22, 10, 22, 0));
    auto* noPhones = new StyledText(
        QStringLiteral("No phones yet. The Store has them."),
        [] { return AppText::footnote().withSize(phonesNoteSize).withHeight(noPhonesLineHeight); }, true);
    noPhones_ = phonesNotePage(noPhones, QMargins(20, 4, 20, 20));
    loading_ = new LoadingRows;
    for (QWidget* page : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(list_), noMatch_, loading_, noPhones_})
        addWidget(page);
    connect(model_, &QAbstractItemModel::modelReset, this, &SidebarPhones::choosePage);
    choosePage();
}

void SidebarPhones::setPhones(const QList<RozorOdive>& phones, bool loading) {
    loadingPhones_ = loading;
    model_->setPhones(phones);
    choosePage();
    if (tree_->isVisible()) tree_->rebuild();
}

void SidebarPhones::updatePhones(const QList<const RozorOdive*>& phones) {
    model_->updatePhones(phones);
    tree_->updatePhones(phones);
    // A rename can bring a phone into the search or take it out: rows come and go without a reset.
    choosePage();
}

void SidebarPhones::setSearch(const QString& text) {
    searching_ = !text.isEmpty();
    model_->setSearch(text);
    choosePage();
}

void SidebarPhones::setMarks(const std::optional<QString>& selectedId, const QSet<QString>& inWindows,
                             const QSet<QString>& opening) {
    model_->setMarks(selectedId, inWindows, opening);
    tree_->setMarks(selectedId, inWindows, opening);
}

SidebarPhones::Shown SidebarPhones::shown() const {
    if (model_->total() == 0) return loadingPhones_ ? Shown::loading : Shown::noPhones;
    if (!searching_) return Shown::tree;
    if (model_->rowCount() == 0) return Shown::noMatch;
    return Shown::list;
}

void SidebarPhones::choosePage() {
    QWidget* page = list_;
    switch (shown()) {
    case Shown::tree: page = tree_; break;
    case Shown::list: break;
    case Shown::noMatch: page = noMatch_; break;
    case Shown::loading: page = loading_; break;
    case Shown::noPhones: page = noPhones_; break;
    }
    if (currentWidget() != page) setCurrentWidget(page);
}
