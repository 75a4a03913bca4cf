#include "shell/universal_search.h"

#include "account/delete_account_screen.h"
#include "account/privacy_screen.h"
#include "account/profile_screen.h"
#include "account/security_screen.h"
#include "account/sign_in_scanner_screen.h"
#include "account/signed_in_devices_screen.h"
#include "billing/invoices_screen.h"
#include "billing/payment_methods_screen.h"
#include "billing/subscriptions_screen.h"
#include "billing/top_up_sheet.h"
#include "models/billing_term.h"
#include "phones/phone_menus.h"
#include "phones/proxies_screen.h"
#include "shell/app_shell.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/content_area.h"
#include "state/phone_query.h"
#include "state/phones_area.h"
#include "support/appearance_screen.h"
#include "support/article_screen.h"
#include "support/notification_settings_screen.h"
#include "support/preferences_screen.h"
#include "support/support_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/screen_header.h"
#include "widgets/search_field.h"
#include "widgets/section_label.h"
#include "widgets/shared_text.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QMargins searchPageMargins{20, 8, 20, 32};
constexpr int searchFieldGap = 12;
constexpr qreal searchPageWidth = pageColumnWidth;   // the field and results keep to a column on a wide window
constexpr int searchMessageGap = 24;
constexpr int searchGroupGap = 18;
const QString searchArea = QStringLiteral("search");

template <typename Screen, typename... Args>
std::function<void(QWidget*)> pushing(Args... args) {
    return [args...](QWidget* context) { detach(pushScreen(context, new Screen(args...)), searchArea); };
}

// Whether the lower-cased query is in any of the fields, each lower-cased.
template <typename... Fields>
bool searchHit(const QString& lowered, const Fields&... fields) {
    return (fields.toLower().contains(lowered) || ...);
}

QString planPrice(const Plan& plan) {
    // The one-month offer's price when the plan has one, else the month the term computes.
    const qint64 cents = BillingTerm(BillingTerm::month).priceCentsIn(plan);
    return Fmt::price(double(cents) / 100) + u"/mo"_s;
}

}  // namespace

const QList<UniversalSearchScreen::Place>& UniversalSearchScreen::places() {
    static const QList<Place> table{
        {u"Personal details"_s, &AppIcons::person, u"profile name email photo"_s, pushing<ProfileScreen>()},
        {u"Sign-in & security"_s, &AppIcons::shield, u"password passkey two-factor 2fa authenticator email codes"_s,
         pushing<SecurityScreen>()},
        {u"Where you're signed in"_s, &AppIcons::phone, u"sessions devices log out"_s, pushing<SignedInDevicesScreen>()},
        {u"Sign in on a computer"_s, &AppIcons::scan, u"qr code scan desktop"_s, pushing<SignInScannerScreen>()},
        {u"Proxies"_s, &AppIcons::shield, u"proxy socks http vpn ip"_s, pushing<ProxiesScreen>(true)},
        {u"Appearance"_s, &AppIcons::sparkle, u"theme dark light system screen fit"_s, pushing<AppearanceScreen>()},
        {u"Controls"_s, &AppIcons::sliders, u"haptics keep screen awake back button floating control latency"_s,
         pushing<PreferencesScreen>()},
        {u"Notifications"_s, &AppIcons::bell, u"push email alerts"_s, pushing<NotificationSettingsScreen>()},
        {u"Privacy"_s, &AppIcons::shield, u"analytics crash reports data"_s, pushing<PrivacyScreen>()},
        {u"Support"_s, &AppIcons::headset, u"help ticket contact problem"_s, pushing<SupportScreen>()},
        {u"Wallet"_s, &AppIcons::wallet, u"balance money"_s, [](QWidget* context) { tab(context, ShellTab::wallet); }},
        {u"Add money"_s, &AppIcons::plus, u"top up balance card google play"_s,
         [](QWidget* context) { detach(showTopUpSheet(context), searchArea); }},
        {u"Subscriptions"_s, &AppIcons::clock, u"renew renewal plan term"_s, pushing<SubscriptionsScreen>()},
        {u"Invoices and receipts"_s, &AppIcons::lines, u"bills pdf receipt"_s,
         [](QWidget* context) {
             // Purchases with show-all set: purchase and top-up invoices both listed.
             InvoicesScreen::Options options;
             options.kind = InvoiceKind::purchase;
             options.allKinds = true;
             detach(pushScreen(context, new InvoicesScreen(options)), searchArea);
         }},
        {u"Cards"_s, &AppIcons::card, u"payment methods visa mastercard"_s, pushing<PaymentMethodsScreen>()},
        {u"Store"_s, &AppIcons::tag, u"buy new phone plans"_s, [](QWidget* context) { tab(context, ShellTab::store); }},
        {u"Delete account"_s, &AppIcons::trash, u"close erase remove account"_s, pushing<DeleteAccountScreen>()},
    };
    return table;
}

void UniversalSearchScreen::tab(QWidget* context, int index) {
    // Popping deletes the search page, and `context` with it: the shell is taken first.
    const QPointer<AppShell> shell = AppShell::of(context);
    if (Navigator* navigator = Navigator::of(context)) navigator->popToFirst();
    if (shell) shell->select(index);
}

QString UniversalSearchScreen::groupName(Group group) {
    switch (group) {
    case phones: return u"Phones"_s;
    case settings: return u"Settings"_s;
    case store: return u"Store"_s;
    case guides: return u"Guides"_s;
    case news: return u"News"_s;
    case groupCount: break;
    }
    return {};
}

QString UniversalSearchScreen::nothingMatches(const QString& query) { return u"Nothing matches \""_s + query + u"\"."_s; }

UniversalSearchScreen::UniversalSearchScreen(QWidget* parent) : QWidget(parent), field_(new SharedText(this)) {
    setAccessibleName(title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(searchPageMargins);
    column->setSpacing(0);

    column->addWidget(new ScreenHeader({.title = title,
                                        .subtitle = {},
                                        .onBack = life_.guard([this] {
                                            if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                        }),
                                        .trailing = nullptr,
                                        .titleStyle = std::nullopt}));
    column->addSpacing(searchFieldGap);
    search_ = new SearchField({.controller = field_,
                               .onChanged = [this](const QString& text) { setQuery(text); },
                               .hint = hint,
                               .autofocus = true});
    column->addWidget(search_);

    messageBox_ = new QWidget;
    auto* messageColumn = new QVBoxLayout(messageBox_);
    messageColumn->setContentsMargins(0, searchMessageGap, 0, 0);
    message_ = new StyledText(emptyText, [] { return AppText::bodySm(); }, true);
    message_->setAccessibleName(emptyText);
    messageColumn->addWidget(message_);
    column->addWidget(messageBox_);

    for (int group = 0; group < groupCount; ++group) {
        auto* box = new QWidget;
        auto* groupColumn = new QVBoxLayout(box);
        groupColumn->setContentsMargins(0, searchGroupGap, 0, 0);
        groupColumn->setSpacing(0);
        const QString name = groupName(Group(group));
        groupColumn->addWidget(new SectionLabel(name));
        auto* rows = new SearchResultGroup([this](const SearchResult& result) { open(result); });
        rows->setAccessibleName(name);
        groupColumn->addWidget(rows);
        box->hide();
        // A group moves when one above it comes or goes: its rows in view change with it.
        box->installEventFilter(this);
        column->addWidget(box);
        groupBoxes_[size_t(group)] = box;
        groups_[size_t(group)] = rows;
    }
    column->addStretch(1);

    scroll_ = scrollingColumn(searchPageWidth, body, nullptr);
    for (SearchResultGroup* rows : groups_) rows->setViewport(scroll_->viewport());
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    AppScope::onFirstShow(this, [this] {
        following_ = true;
        // The results come from the phones, the plans, the guides and the news.
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::catalogue | StatePart::content,
                     [this] { rebuild(); });
        rebuild();
        afterNextFrame(this, [this] {
            ContentArea& content = AppScope::read(this).content();
            if (!content.helpCategories()) detach(content.loadKb(), searchArea);
            if (!content.newsLoaded()) detach(content.loadNews(), searchArea);
        });
    });
}

void UniversalSearchScreen::focusField() { search_->focusToFind(); }

QString UniversalSearchScreen::message() const { return messageBox_->isHidden() ? QString() : message_->text(); }

void UniversalSearchScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

bool UniversalSearchScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && std::find(groupBoxes_.begin(), groupBoxes_.end(), watched) != groupBoxes_.end())
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void UniversalSearchScreen::setQuery(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == query_) return;
    query_ = trimmed;
    rebuild();
}

void UniversalSearchScreen::rebuild() {
    std::array<QList<SearchResult>, groupCount> found;
    if (!query_.isEmpty() && following_) {
        const AppState& state = AppScope::read(this);
        const QString q = query_.toLower();
        const PhoneQuery phoneQuery(query_, PhoneQuery::universalSearch);

        for (const RozorOdive& phone : state.phones().devices()) {
            if (!phoneQuery.matches(phone)) continue;
            found[phones].append({SearchResult::Source::phone, phone.id, phone.name,
                                  phone.plan.name + u" · "_s + phone.region.name, {}, &AppIcons::phone});
        }

        for (const Place& place : places())
            if (searchHit(q, place.label, place.keywords))
                found[settings].append({SearchResult::Source::place, place.label, place.label, {}, {}, place.icon});

        const CatalogueArea& catalogue = state.catalogue();
        if (catalogue.catalogLoaded())
            for (const Plan& plan : catalogue.plans()) {
                if (!searchHit(q, plan.name, u"plan"_s, QString::number(plan.vcpu) + u" vcpu"_s,
                               QString::number(plan.ramGb) + u" gb"_s))
                    continue;
                found[store].append({SearchResult::Source::plan, plan.id, plan.name + u" plan"_s,
                                     u"%1 vCPU · %2 GB · %3 GB storage"_s.arg(plan.vcpu).arg(plan.ramGb).arg(plan.storageGb),
                                     planPrice(plan), &AppIcons::tag});
            }

        const ContentArea& content = state.content();
        if (const auto& categories = content.helpCategories())
            for (const KbCategory& category : *categories) {
                for (const KbArticle& article : category.articles) {
                    if (found[guides].size() >= guideLimit) break;
                    if (searchHit(q, article.title, article.summary, category.title))
                        found[guides].append({SearchResult::Source::guide, article.slug, article.title, category.title, {},
                                              &AppIcons::book});
                }
            }

        for (const NewsPost& post : content.news()) {
            if (found[news].size() >= newsLimit) break;
            if (!searchHit(q, post.title, post.summary)) continue;
            const QString date = post.publishedAt ? Fmt::date(post.publishedAt->toLocalTime()) : QString();
            found[news].append({SearchResult::Source::news, post.slug, post.title, date, {}, &AppIcons::sparkle});
        }
    }

    bool any = false;
    for (int group = 0; group < groupCount; ++group) {
        const bool shown = !found[size_t(group)].isEmpty();
        any = any || shown;
        groups_[size_t(group)]->setResults(std::move(found[size_t(group)]));
        groupBoxes_[size_t(group)]->setVisible(shown);
    }
    const QString text = query_.isEmpty() ? emptyText : nothingMatches(query_);
    if (message_->text() != text) {
        message_->setText(text);
        message_->setAccessibleName(text);
    }
    messageBox_->setVisible(!any);
    placeRows();
}

void UniversalSearchScreen::placeRows() {
    // Rows are made and handed on as they come into view, so the focus chain is put back in
    // reading order: the field, its clear button, then the rows top to bottom.
    QWidget* previous = search_->clearButton();
    for (SearchResultGroup* rows : groups_) {
        if (rows->results().isEmpty()) continue;
        rows->placeRows();
        for (SearchResultRow* row : rows->rowsInView()) {
            if (previous) QWidget::setTabOrder(previous, row);
            previous = row;
        }
    }
}

void UniversalSearchScreen::open(const SearchResult& result) {
    switch (result.source) {
    case SearchResult::Source::phone: return deviceTap(this, result.id);
    case SearchResult::Source::place:
        for (const Place& place : places())
            if (place.label == result.id) return place.action(this);
        return;
    case SearchResult::Source::plan: return tab(this, ShellTab::store);
    case SearchResult::Source::guide:
        detach(pushScreen(this, new ArticleScreen(ArticleKind::guide, result.id)), searchArea);
        return;
    case SearchResult::Source::news:
        detach(pushScreen(this, new ArticleScreen(ArticleKind::news, result.id)), searchArea);
        return;
    }
}
