#include "phones/proxies_screen.h"

#include "phones/proxy_import_screen.h"
#include "phones/proxy_parts.h"
#include "phones/saved_proxy_editor_screen.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/proxies_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/keyed_slot.h"
#include "widgets/live_region.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString proxiesListArea = QStringLiteral("phones[proxies]");
constexpr QMargins proxiesListMargins{20, 8, 20, 32};
constexpr QMargins proxiesTitleMargins{0, 20, 0, 8};
constexpr QMargins proxiesCardPadding{16, 14, 16, 14};
constexpr int proxiesGap = 14;
constexpr int proxiesButtonGap = 10;
constexpr qreal proxiesSpinner = 28;

QWidget* proxiesCard(QWidget* child) {
    AppCard::Options options;
    options.padding = proxiesCardPadding;
    options.face = ColorRef(&AppColors::surface1);
    options.border = ColorRef(&AppColors::border);
    return new AppCard(child, options);
}

QVBoxLayout* proxiesColumn(QWidget* holder, int spacing = 0) {
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Not answered yet, offered and not offered must differ, or the first answer changes nothing on screen.
QString proxiesAvailabilityKey(std::optional<bool> available) {
    if (!available) return QStringLiteral("?");
    return *available ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

ProxiesScreen::ProxiesScreen(bool standalone, QWidget* parent) : QWidget(parent), standalone_(standalone) {
    setAccessibleName(QStringLiteral("Proxies"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(proxiesListMargins);
    column->setSpacing(0);
    if (standalone_) {
        column->addWidget(new ScreenHeader({.title = QStringLiteral("Proxies"),
                                            .subtitle = QString(),
                                            .onBack = SidePanel::back(this),
                                            .trailing = nullptr,
                                            .titleStyle = std::nullopt}));
    } else {
        auto* title = new StyledText(QStringLiteral("Proxies"), [] { return AppText::title(); });
        title->setContentsMargins(proxiesTitleMargins);
        column->addWidget(title);
    }
    column->addSpacing(proxiesGap);
    content_ = new KeyedSlot;
    column->addWidget(content_);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingColumn(proxyPageWidth, body, this));
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::proxies | StatePart::phones, [this] { refresh(); });
        refresh();
        afterNextFrame(this, life_.guard([this] {
            if (Navigator::holds(this)) detach(AppScope::read(this).proxies().loadSavedProxies(), proxiesListArea);
        }));
    });
}

void ProxiesScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void ProxiesScreen::refresh() {
    const AppState& state = AppScope::read(this);
    const ProxiesArea& proxies = state.proxies();
    // The page is made again when what it holds changes; the rows follow their proxies in place.
    // A new load error is a new card, so its live region reads it out.
    QStringList key{proxiesAvailabilityKey(proxies.savedProxiesAvailable()), proxies.savedProxiesError().value_or(QString()),
                    QString::number(proxies.savedProxiesError().has_value())};
    for (const SavedProxy& proxy : proxies.savedProxies()) key << proxy.id;
    content_->place(key.join(u'\n'), [this] { return content(); });
    const QList<SavedProxy>& list = proxies.savedProxies();
    for (qsizetype i = 0; i < rows_.size() && i < list.size(); ++i) {
        const SavedProxy& proxy = list[i];
        rows_[i]->setLabel(proxy.label());
        rows_[i]->setStatus(proxy.detail() + QStringLiteral(" · ") + proxyUsedBy(state, proxy));
        rows_[i]->setValue(proxy.source == QStringLiteral("purchased") ? QStringLiteral("Ours") : QString());
    }
}

QWidget* ProxiesScreen::content() {
    const AppState& state = AppScope::read(this);
    const ProxiesArea& proxies = state.proxies();
    const QList<SavedProxy>& list = proxies.savedProxies();
    auto* holder = new QWidget;
    auto* column = proxiesColumn(holder);
    rows_.clear();

    const std::optional<bool> available = proxies.savedProxiesAvailable();
    if (available == false) {
        column->addWidget(proxiesCard(new StyledText(unavailableNote, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true)));
        return holder;
    }

    QWidget* errorCard = nullptr;
    if (proxies.savedProxiesError() && list.isEmpty()) {
        auto* inner = new QWidget;
        auto* lines = proxiesColumn(inner, proxiesButtonGap);
        const QString message = QStringLiteral("Couldn't load your proxies: ") + *proxies.savedProxiesError();
        auto* warning = new StyledText(message, [] { return AppText::bodySm().withColor(&AppColors::warning); }, true);
        LiveRegion::mark(warning, message, LiveRegion::Inside::nothing);
        lines->addWidget(warning);
        lines->addWidget(new SecondaryButton(QStringLiteral("Try again"), life_.guard([this] {
            detach(AppScope::read(this).proxies().loadSavedProxies(), proxiesListArea);
        })), 0, Qt::AlignLeft);
        errorCard = proxiesCard(inner);
    }

    if (!available && errorCard) {
        column->addWidget(errorCard);
        return holder;
    }
    if (available == true || !list.isEmpty()) {
        column->addWidget(new PrimaryButton(QStringLiteral("Add a proxy"), life_.guard([this] {
            detach(pushScreen(this, new SavedProxyEditorScreen(std::nullopt)), proxiesListArea);
        })));
        column->addSpacing(proxiesButtonGap);
        column->addWidget(new SecondaryButton(QStringLiteral("Paste a list"), life_.guard([this] { detach(pushScreen(this, new ProxyImportScreen), proxiesListArea); })));
        column->addSpacing(proxiesGap);
        if (errorCard) {
            column->addWidget(errorCard);
        } else if (!list.isEmpty()) {
            column->addWidget(new SectionLabel(list.size() == 1 ? QStringLiteral("1 proxy") : QStringLiteral("%1 proxies").arg(list.size())));
            QList<QWidget*> rows;
            for (const SavedProxy& proxy : list) {
                SettingsRow::Options options;
                options.icon = &AppIcons::shield;
                options.chevron = true;
                const QString id = proxy.id;
                options.onTap = life_.guard([this, id] {
                    detach(pushScreen(this, new SavedProxyEditorScreen(id)), proxiesListArea);
                });
                rows_ << new SettingsRow(options);
                rows << rows_.last();
            }
            column->addWidget(new SettingsGroup(rows));
        } else {
            auto* inner = new QWidget;
            auto* lines = proxiesColumn(inner, proxiesButtonGap / 2);
            lines->addWidget(new StyledText(QStringLiteral("No saved proxies yet"), [] { return AppText::labelStrong(); }));
            lines->addWidget(new StyledText(
                QStringLiteral("Save a proxy once and choose it on any of your phones. Change it here and every phone using it follows."),
                [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
            column->addWidget(proxiesCard(inner));
        }
        return holder;
    }
    column->addWidget(new Spinner(proxiesSpinner), 0, Qt::AlignHCenter);
    return holder;
}
