/*
 * Builds a scrolling page with two tabs, guides and news, whose list is made from the state held
 * in ContentArea. The first show registers refresh() with AppScope, and a show that is not
 * spontaneous also asks the content to load. Changes to the tab, search or filter update a few
 * members and then call refresh() too. It compares the text from shapeOf() with the last one and
 * rebuilds the list only when they differ. The matching functions are static and leave the page's
 * own state alone.
 */
#include "support/learn_screen.h"

#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "theme/app_colors.h"
#include "theme/content_column.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/app_dropdown.h"
#include "widgets/news_thumbnail.h"
#include "widgets/open_article.h"
#include "widgets/press_scale.h"
#include "widgets/primary_button.h"
#include "widgets/search_field.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/shared_text.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/view_all_row.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QMargins pageMargins{20, 16, 20, 32};
constexpr int columnMaxWidth = 760;
constexpr int titleGap = 14;
constexpr int filtersGap = 12;
constexpr int listGap = 16;
constexpr int categoryGap = 18;
constexpr qreal spinnerSize = 28;
constexpr int spinnerTop = 48;
constexpr qreal segmentHeight = 34;
constexpr qreal segmentRadius = 10;
constexpr qreal segmentPadding = 3;
constexpr qreal segmentTextPadding = 16;
constexpr qreal tagRadius = 6;
constexpr qreal tagPaddingX = 7;
constexpr qreal tagHeight = 18;
constexpr qreal tagTint = 0.14;
constexpr int tagGap = 8;
constexpr qreal cardIcon = 28;
constexpr int cardGap = 8;
constexpr qreal dropdownHeight = 44;
constexpr int titleLines = 2;

// These strings are both the values of the news filter and what a post's kind is compared with, so
// they must match the service's spelling exactly. Their order here is the order of the menu.
const QStringList newsKinds{QStringLiteral("release"), QStringLiteral("feature"), QStringLiteral("issue"), QStringLiteral("notice")};

// One half of the Tutorials | News switch; the chosen one is filled with the accent.
class Segment final : public PressScale {
public:
    Segment(const QString& text, Action tap) : PressScale(0.97), text_(text) {
        setTapAction(std::move(tap));
        setInMutuallyExclusiveGroup(true);
        setFocusRadius(segmentRadius);
    }
    void choose(bool chosen) {
        chosen_ = chosen;
        setSelected(chosen);
        update();
    }
    QString faceText() const override { return text_; }

protected:
    QSize faceSizeHint() const override {
        return {int(std::ceil(AppText::labelStrong().advance(text_) + 2 * segmentTextPadding)), int(segmentHeight)};
    }
    void paintFace(QPainter& painter, const QRectF& face) override {
        painter.setRenderHint(QPainter::Antialiasing);
        if (chosen_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::accent());
            // The fill is inset by the track's padding, so its radius shrinks by the same amount,
            // 10 - 3 = 7, and the two curves stay concentric.
            painter.drawRoundedRect(face, segmentRadius - segmentPadding, segmentRadius - segmentPadding);
        }
        const AppTextStyle style =
            AppText::labelStrong().withColor(chosen_ ? ColorRef(&AppColors::onAccent) : ColorRef(&AppColors::textSecondary));
        style.drawLine(painter, face, text_, Qt::AlignCenter);
    }

private:
    QString text_;
    bool chosen_ = false;
};

// The ground the two segments sit on.
class SegmentTrack final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::divider(), 1));
        painter.setBrush(AppColors::surface1());
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget instead of losing its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), segmentRadius, segmentRadius);
    }
};

// A news kind's small pill: the tone's text on a faint tint of it.
class KindTag final : public QWidget {
public:
    // Text and tone are both worked out once from the kind. A kind the page does not know still
    // gets a tag, "News" in the muted tone.
    explicit KindTag(const QString& kind) : text_(LearnScreen::tagText(kind)), tone_(LearnScreen::tagTone(kind)) {
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {int(std::ceil(AppText::badge().advance(text_) + 2 * tagPaddingX)), int(tagHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint rather than stored, and the one result serves both
        // the tint and the text, so the two cannot disagree.
        const QColor tone = tone_.resolve();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(tone, tagTint));
        painter.drawRoundedRect(QRectF(rect()), tagRadius, tagRadius);
        AppText::badge().withColor(tone).drawLine(painter, QRectF(rect()), text_, Qt::AlignCenter);
    }

private:
    QString text_;
    ColorRef tone_;
};

// A post's title in at most two lines, the second cut with an ellipsis.
class PostTitle final : public QWidget {
public:
    explicit PostTitle(const QString& text) : text_(text) {
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // A layout asks for heightForWidth() only when the widget says its height depends on its
        // width. Without this a wrapped title would be given the single line of sizeHint().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and painting both go through lines(), so the height reserved is the height drawn.
    // A title that would need three lines at this width still counts as two.
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * style().lineHeight())); }
    QSize sizeHint() const override { return {int(std::ceil(style().advance(text_))), int(std::ceil(style().lineHeight()))}; }
    // The zero minimum width lets a narrow row squeeze the title until it wraps, rather than the
    // full one-line width of sizeHint() widening the page.
    QSize minimumSizeHint() const override { return {0, int(std::ceil(style().lineHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppTextStyle s = style();
        qreal y = 0;
        for (const QString& line : lines(width())) {
            s.drawLine(painter, QRectF(0, y, width(), s.lineHeight()), line);
            y += s.lineHeight();
        }
    }

private:
    static AppTextStyle style() { return AppText::labelLg(); }
    // Breaks the title with QTextLayout and stops at the last permitted line. For a title that
    // would wrap into three, the first pass stores line one, and the second stores everything from
    // the start of line two as one string, too long for the width on purpose.
    QStringList lines(int width) const {
        const AppTextStyle s = style();
        QTextLayout layout(text_, s.font());
        layout.beginLayout();
        QStringList out;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before textLength() is read, as this is what fits the text
            // to the line. At least 1 is used because a widget not yet laid out can have no width.
            line.setLineWidth(std::max(1, width));
            if (out.size() == titleLines - 1) {
                // The rest, which drawing cuts with an ellipsis.
                out << text_.mid(line.textStart()).simplified();
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString text_;
};

// The holder has no parent yet; the layout that it is added to gives it one, and clearList() later
// removes it like any row.
QWidget* centredSpinner() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, spinnerTop, 0, 0);
    auto* spinner = new Spinner(spinnerSize);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    return holder;
}

StyledText* mutedLine(const QString& text) {
    auto* line = new StyledText(text, [] { return AppText::body().withColor(&AppColors::textMuted); }, true);
    line->setAccessibleName(text);
    return line;
}

// A row that opens something: its label or label view, icon or thumbnail, and a chevron.
SettingsRow* linkRow(const QString& label, const IconSpec* icon, std::function<void()> onTap, QWidget* labelView = nullptr,
                     QWidget* thumbnail = nullptr, const QString& status = {}) {
    SettingsRow::Options options;
    options.label = label;
    options.labelView = labelView;
    options.icon = icon;
    options.thumbnail = thumbnail;
    options.status = status;
    options.chevron = true;
    options.onTap = std::move(onTap);
    options.link = true;
    return new SettingsRow(std::move(options));
}

// The second argument must already be lower-cased, since only the first is lowered here. An empty
// search matches every text, so callers need no separate case for it.
bool contains(const QString& text, const QString& lowered) { return lowered.isEmpty() || text.toLower().contains(lowered); }

}  // namespace

// Only the frame and the filters are made here. The list stays empty until the first show, because
// the app state is looked up from the widget's place in the tree. The search text belongs to the
// page and not to the field, so it outlives the fields that buildFilters() replaces.
LearnScreen::LearnScreen(QWidget* parent) : QWidget(parent), search_(new SharedText(this)) {
    setAccessibleName(QStringLiteral("Tutorials & news"));
    auto* column = new QWidget;
    auto* page = new QVBoxLayout(column);
    page->setContentsMargins(pageMargins);
    page->setSpacing(0);

    auto* title = new StyledText(QStringLiteral("Tutorials & news"), [] { return AppText::title(); });
    title->setAccessibleName(QStringLiteral("Tutorials & news"));
    page->addWidget(title);
    page->addSpacing(titleGap);

    auto* track = new SegmentTrack;
    auto* segments = new QHBoxLayout(track);
    segments->setContentsMargins(int(segmentPadding), int(segmentPadding), int(segmentPadding), int(segmentPadding));
    segments->setSpacing(0);
    // The segments must be appended in the order of the Tab values, since buildFilters() compares
    // a segment's index with tab_ to decide which is chosen.
    for (int tab : {tutorials, news}) {
        auto* segment = new Segment(tab == tutorials ? QStringLiteral("Tutorials") : QStringLiteral("News"), [this, tab] { setTab(tab); });
        segments->addWidget(segment);
        segments_.append(segment);
    }
    page->addWidget(track, 0, Qt::AlignLeft);
    page->addSpacing(titleGap);

    filters_ = new QVBoxLayout;
    page->addLayout(filters_);
    page->addSpacing(listGap);
    list_ = new QVBoxLayout;
    list_->setSpacing(0);
    page->addLayout(list_);
    // The stretch takes the height that a short list leaves over, so the content stays at the top.
    page->addStretch(1);

    // Wrapped rows are taller at the column's width than their hints say: the column sizes by it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page margins lie inside the scrolling column, so they are added to its limit: 760 + 20 +
    // 20 = 800 in all leaves the content its full 760.
    layout->addWidget(scrollingColumn(columnMaxWidth + pageMargins.left() + pageMargins.right(), column, nullptr));

    // This comes last because it needs the segments and the filters_ layout to exist.
    buildFilters();
}

// ---- What the lists show

const QList<LearnScreen::BuiltInGuide>& LearnScreen::builtInGuides() {
    // The list is made on first use and kept for the life of the process, so the returned
    // reference stays good.
    static const QList<BuiltInGuide> guides{
        {&AppIcons::phone, QStringLiteral("Open and control your phone"), QStringLiteral("Touch, keys, rotation and the tray"),
         QStringLiteral("/kb/open-and-control")},
        {&AppIcons::install, QStringLiteral("Install your own apps"), QStringLiteral("APKs, and the Play Store"),
         QStringLiteral("/kb/install-your-own-apps")},
        {&AppIcons::location, QStringLiteral("Choose a region"), QStringLiteral("Closer is faster, and it is for keeps"),
         QStringLiteral("/kb/choose-a-region")},
        {&AppIcons::people, QStringLiteral("Share a phone"), QStringLiteral("Give someone else access, and take it back"),
         QStringLiteral("/kb/share-a-phone")},
        {&AppIcons::key, QStringLiteral("Root access"), QStringLiteral("What it unlocks, and what it risks"),
         QStringLiteral("/kb/root-access")},
        {&AppIcons::wallet, QStringLiteral("Balance and top-ups"), QStringLiteral("How paying works"),
         QStringLiteral("/kb/how-paying-works")},
        {&AppIcons::clock, QStringLiteral("Renewals and expiry"), QStringLiteral("What happens when time runs out"),
         QStringLiteral("/kb/renewals-and-expiry")},
    };
    return guides;
}

// Callers keep the address of the result, as fillGuides() does for its rows, so each branch must
// return one of the lasting AppIcons and never a temporary. An unknown name gets the book.
const IconSpec& LearnScreen::categoryIcon(const QString& icon) {
    if (icon == "flag"_L1) return AppIcons::flag;
    if (icon == "phone"_L1) return AppIcons::phone;
    if (icon == "people"_L1) return AppIcons::people;
    if (icon == "billing"_L1) return AppIcons::card;
    if (icon == "account"_L1) return AppIcons::person;
    if (icon == "wrench"_L1) return AppIcons::settings;
    return AppIcons::book;
}

QList<KbCategory> LearnScreen::matchingGuides(const QList<KbCategory>& categories, const std::optional<QString>& topic,
                                              const QString& query) {
    const QString lowered = query.toLower();
    QList<KbCategory> out;
    for (const KbCategory& category : categories) {
        // A topic whose slug is no longer in the index lets nothing through, which leaves the
        // result empty rather than unfiltered.
        if (topic && category.slug != *topic) continue;
        // The category is copied so that its title and icon stay while its articles are filled
        // again with the matches; the caller's list is not changed.
        KbCategory kept = category;
        kept.articles.clear();
        // Only the articles' own texts are searched, never the category's title.
        for (const KbArticle& article : category.articles)
            if (contains(article.title, lowered) || contains(article.summary, lowered)) kept.articles.append(article);
        if (!kept.articles.isEmpty()) out.append(kept);
    }
    return out;
}

// Searches title and subtitle alike. "APK" is lowered to "apk" and finds "Install your own apps"
// through its subtitle, "APKs, and the Play Store", though the title has no such word.
QList<LearnScreen::BuiltInGuide> LearnScreen::matchingBuiltIn(const QString& query) {
    const QString lowered = query.toLower();
    QList<BuiltInGuide> out;
    for (const BuiltInGuide& guide : builtInGuides())
        if (contains(guide.title, lowered) || contains(guide.subtitle, lowered)) out.append(guide);
    return out;
}

// Filters first, then sorts positions instead of posts. With A undated, B and D of the same moment
// and C later than both, positions 0, 1, 2, 3 become 2, 1, 3, 0, which gives C, B, D, A.
QList<NewsPost> LearnScreen::matchingNews(const QList<NewsPost>& posts, const std::optional<QString>& kind,
                                          const QString& query) {
    const QString lowered = query.toLower();
    QList<NewsPost> out;
    for (const NewsPost& post : posts) {
        if (kind && post.kind != *kind) continue;
        if (contains(post.title, lowered) || contains(post.summary, lowered)) out.append(post);
    }
    // Stable: equal times and undated posts keep the service's order.
    QList<qsizetype> order(out.size());
    std::iota(order.begin(), order.end(), 0);
    // std::sort alone does not keep equal elements in order, so the comparison ends with the
    // positions themselves. That also makes it a strict order in which no two entries are equal,
    // as std::sort requires.
    std::sort(order.begin(), order.end(), [&out](qsizetype a, qsizetype b) {
        const auto& x = out[a].publishedAt;
        const auto& y = out[b].publishedAt;
        if (x && y && *x != *y) return *x > *y;
        // Reached when the dates are equal or at least one is absent. If just one post has a date,
        // that post goes first.
        if (x.has_value() != y.has_value()) return x.has_value();
        return a < b;
    });
    QList<NewsPost> sorted;
    for (const qsizetype i : order) sorted.append(out[i]);
    return sorted;
}

QString LearnScreen::dateText(const QDateTime& published) { return Fmt::date(published.toLocalTime()); }

QString LearnScreen::kindOption(const QString& kind) {
    if (kind == "release"_L1) return QStringLiteral("Releases");
    if (kind == "feature"_L1) return QStringLiteral("Features");
    if (kind == "issue"_L1) return QStringLiteral("Incidents");
    if (kind == "notice"_L1) return QStringLiteral("Notices");
    // An unknown kind is shown under its own name here, whereas tagText() falls back to "News".
    return kind;
}

QString LearnScreen::tagText(const QString& kind) {
    if (kind == "release"_L1) return QStringLiteral("Release");
    if (kind == "feature"_L1) return QStringLiteral("Feature");
    if (kind == "issue"_L1) return QStringLiteral("Incident");
    if (kind == "notice"_L1) return QStringLiteral("Notice");
    return QStringLiteral("News");
}

// Notices have no branch of their own: they share the muted tone with unknown kinds.
ColorRef LearnScreen::tagTone(const QString& kind) {
    if (kind == "release"_L1) return &AppColors::accent;
    if (kind == "feature"_L1) return &AppColors::online;
    if (kind == "issue"_L1) return &AppColors::warning;
    return &AppColors::textMuted;
}

// ---- The page

// The shell keeps the page in its stack: every time it comes into view (not a window merely
// restored) the guide index is asked again, and the news while that tab is open. A failure
// is the state's to record.
void LearnScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // The flag makes the registration happen once, however often the page is shown. Until it is
    // set, refresh() returns at once and setTab() loads nothing, so both can be called before the
    // page has its place in the app.
    if (!following_) {
        following_ = true;
        AppScope::of(this, StatePart::session | StatePart::content, [this] { refresh(); });
    }
    ContentArea& content = AppScope::read(this).content();
    // The loads run on their own and nothing here waits for them. The refresh() below therefore
    // draws what the state holds now, and the registered callback draws what arrives later.
    detach(content.loadKb(), QStringLiteral("learn"));
    if (tab_ == news) detach(content.loadNews(), QStringLiteral("learn"));
    refresh();
}

void LearnScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

// Switching tabs drops the search but keeps topic_ and kind_, so each tab comes back with the
// filter it had. tab_ must change before buildFilters(), which reads it to choose the hint, the
// menu and the filled segment.
void LearnScreen::setTab(int tab) {
    if (tab == tab_) return;
    tab_ = tab;
    // The stored query is emptied before the shared text, so a change report from the field would
    // find the same empty query in setQuery() and stop there.
    query_.clear();
    search_->clear();
    buildFilters();
    // Before the first show nothing is loaded here; showEvent() looks at tab_ and asks for the
    // news itself.
    if (tab_ == news && following_) detach(AppScope::read(this).content().loadNews(), QStringLiteral("learn"));
    refresh();
}

void LearnScreen::setQuery(const QString& text) {
    // Only the ends are trimmed. Typing a space after "root" leaves the query at "root" and the
    // list untouched, while spaces between words still count in the match.
    const QString trimmed = text.trimmed();
    if (trimmed == query_) return;
    query_ = trimmed;
    refresh();
}

// An invalid variant stands for no filter, the menu's "All topics" or "All news". The value goes
// to the open tab's member only, so the other tab's choice is not disturbed.
void LearnScreen::setFilter(const QVariant& value) {
    const std::optional<QString> chosen = value.isValid() ? std::optional(value.toString()) : std::nullopt;
    if (tab_ == tutorials) topic_ = chosen;
    else kind_ = chosen;
    // A "View all" row calls this without going through the menu, so the menu has to be told the
    // new value as well.
    if (filter_) filter_->setValue(value);
    refresh();
}

void LearnScreen::open(const QString& url) { detach(openArticle(this, url), QStringLiteral("learn")); }

// The search field and the filter menu of the open tab, made again when the tab changes.
void LearnScreen::buildFilters() {
    for (int i = 0; i < segments_.size(); ++i) static_cast<Segment*>(segments_[i])->choose(i == tab_);
    // A layout does not own the widgets in it, so emptying one takes two steps: the widgets are
    // sent to deferred deletion and the items that takeAt() hands over are deleted here. The row
    // is itself a QLayoutItem, so deleting the outer item deletes the row, which must be empty by
    // then.
    while (QLayoutItem* item = filters_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                if (QWidget* widget = inner->widget()) {
                    // Out of the page at once, gone once the event that asked for it is over.
                    widget->hide();
                    widget->setParent(nullptr);
                    widget->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(filtersGap);
    // The new field is tied to the same SharedText as the old one, so the text lives on in the
    // page whichever field is showing.
    field_ = new SearchField({.controller = search_,
                              .onChanged = [this](const QString& text) { setQuery(text); },
                              .hint = tab_ == tutorials ? QStringLiteral("Search guides") : QStringLiteral("Search news"),
                              .autofocus = false});
    field_->takeFindKey();
    row->addWidget(field_, 1);
    AppDropdown::Options options;
    options.height = dropdownHeight;
    options.onChanged = [this](const QVariant& value) { setFilter(value); };
    if (tab_ == tutorials) {
        options.label = QStringLiteral("Topic");
        options.noneLabel = QStringLiteral("All topics");
        options.value = topic_ ? QVariant(*topic_) : QVariant();
        // The title is looked up when the menu asks, because this can be built before the
        // categories have arrived. Until a category with that slug is loaded, the slug itself is
        // the label. The choices are not set here either: refresh() supplies them.
        options.labelOf = [this](const QVariant& value) {
            const QString slug = value.toString();
            const auto& categories = AppScope::read(this).content().helpCategories();
            if (categories)
                for (const KbCategory& category : *categories)
                    if (category.slug == slug) return category.title;
            return slug;
        };
    } else {
        options.label = QStringLiteral("Kind");
        options.noneLabel = QStringLiteral("All news");
        options.value = kind_ ? QVariant(*kind_) : QVariant();
        // The kinds are a fixed list, so unlike the topics they can be given at once and need no
        // later update.
        for (const QString& kind : newsKinds) options.options.append(kind);
        options.labelOf = [](const QVariant& value) { return kindOption(value.toString()); };
    }
    filter_ = new AppDropdown(std::move(options));
    row->addWidget(filter_, 0, Qt::AlignVCenter);
    filters_->addLayout(row);
}

// What the list would show, in a few words: the list is made again only when it changes.
QString LearnScreen::shapeOf() const {
    // Whatever a row shows or a search tests has to be part of this text. A field left out could
    // change in the state without the list being redrawn. Summaries are included for that reason:
    // no row displays them, but they decide which entries match.
    const ContentArea& content = AppScope::read(this).content();
    QStringList shape{QString::number(tab_), query_, topic_.value_or(u"-"_s), kind_.value_or(u"-"_s)};
    if (tab_ == tutorials) {
        const auto& categories = content.helpCategories();
        shape << (categories ? u"loaded"_s : u"none"_s) << (content.helpFailed() ? u"failed"_s : u"ok"_s);
        if (categories)
            for (const KbCategory& category : *categories) {
                shape << category.slug << category.title << category.icon;
                for (const KbArticle& article : category.articles) shape << article.slug << article.title << article.summary;
            }
    } else {
        shape << (content.newsLoaded() ? u"loaded"_s : u"none"_s) << (content.newsFailed() ? u"failed"_s : u"ok"_s);
        for (const NewsPost& post : content.news())
            shape << post.slug << post.kind << post.title << post.summary
                  << (post.publishedAt ? post.publishedAt->toString(Qt::ISODateWithMs) : QString())
                  << post.thumbnailLight.value_or(QString()) << post.thumbnailDark.value_or(QString());
    }
    // The separator is the ASCII unit separator, a control character that ordinary text does not
    // contain. Without it the neighbours "ab", "c" and "a", "bc" would give the same string and
    // hide a change.
    return shape.join(QChar(0x1f));
}

// Runs after every change of the page's own choices and whenever the followed state reports one.
// Most of its work is skipped when nothing visible has changed, which leaves the existing rows in
// place.
void LearnScreen::refresh() {
    if (!following_) return;
    if (tab_ == tutorials && filter_) {
        // The topics follow the loaded categories.
        QList<QVariant> slugs;
        if (const auto& categories = AppScope::read(this).content().helpCategories())
            for (const KbCategory& category : *categories) slugs.append(category.slug);
        // The menu is compared and updated apart from the list, and only when the slugs or their
        // order differ, so an unrelated state change does not reset it.
        if (filter_->options() != slugs) filter_->setOptions(slugs);
    }
    const QString shape = shapeOf();
    if (shape == shape_) return;
    // The new shape is stored before the rebuild, so it describes the list that is about to be
    // filled.
    shape_ = shape;
    clearList();
    if (tab_ == tutorials) fillGuides();
    else fillNews();
}

void LearnScreen::clearList() {
    // The list holds only widgets and spacings. A spacing has no widget, so just its item is
    // deleted; a row is hidden at once so that it does not linger over the new list until its
    // deletion.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();   // a row may be what asked for this
        }
        delete item;
    }
}

// Chooses between three views: a spinner while there is neither an index nor a failure, the loaded
// categories, or the built-in guides. Categories already held are shown even if helpFailed() is
// set, and an index that loaded empty is treated like an absent one.
void LearnScreen::fillGuides() {
    const ContentArea& content = AppScope::read(this).content();
    const auto& categories = content.helpCategories();
    if (!categories && !content.helpFailed()) {
        list_->addWidget(centredSpinner());
        return;
    }
    if (categories && !categories->isEmpty()) {
        const QList<KbCategory> shown = matchingGuides(*categories, topic_, query_);
        if (shown.isEmpty()) {
            list_->addWidget(mutedLine(QStringLiteral("No guides match that.")));
            return;
        }
        // Categories are cut short only when nothing narrows the page. One with 7 articles then
        // shows 4 rows and a "View all" row for 7; one with exactly 4 shows them all and no extra
        // row. With a search or a topic, all the matches are listed.
        const bool preview = query_.isEmpty() && !topic_;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const KbCategory& category = shown[i];
            if (i > 0) list_->addSpacing(categoryGap);
            list_->addWidget(new SectionLabel(category.title));
            QList<QWidget*> rows;
            const qsizetype count = preview ? std::min<qsizetype>(category.articles.size(), categoryPreview) : category.articles.size();
            for (qsizetype a = 0; a < count; ++a) {
                const KbArticle& article = category.articles[a];
                // The handler keeps its own copy of the slug, since the filtered list it comes
                // from is gone once this method returns.
                rows << linkRow(article.title, &categoryIcon(category.icon),
                                [this, slug = article.slug] { open(Site::kbArticle(slug)); });
            }
            if (preview && category.articles.size() > categoryPreview) {
                const QString slug = category.slug;
                // Choosing the topic rebuilds the list while this row's own tap is still being
                // handled, which is why clearList() must not delete rows directly.
                rows << new ViewAllRow(int(category.articles.size()), [this, slug] { setFilter(slug); });
            }
            list_->addWidget(new SettingsGroup(rows));
        }
        return;
    }
    // The index is unavailable: the guides every installation knows.
    QList<QWidget*> rows;
    // The search applies to these guides but the topic does not, as they belong to no category.
    for (const BuiltInGuide& guide : matchingBuiltIn(query_)) {
        rows << linkRow(guide.title, guide.icon, [this, path = guide.path] { open(Site::webBase() + path); });
    }
    // This row is added whatever the search says, so the group is never empty and the full site
    // stays within reach.
    rows << linkRow(QStringLiteral("All guides"), &AppIcons::search, [this] { open(Site::webBase() + QStringLiteral("/kb")); });
    list_->addWidget(new SettingsGroup(rows));
}

// Until newsLoaded() is true there is only the spinner. After that, posts that are held are listed
// even if newsFailed() is set, and the card at the end is for a state with no posts at all.
void LearnScreen::fillNews() {
    const ContentArea& content = AppScope::read(this).content();
    if (!content.newsLoaded()) {
        list_->addWidget(centredSpinner());
        return;
    }
    if (!content.news().isEmpty()) {
        const QList<NewsPost> shown = matchingNews(content.news(), kind_, query_);
        if (shown.isEmpty()) {
            list_->addWidget(mutedLine(QStringLiteral("No news matches that.")));
            return;
        }
        QList<QWidget*> rows;
        for (const NewsPost& post : shown) {
            auto* label = new QWidget;
            auto* line = new QHBoxLayout(label);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(tagGap);
            // The tag follows the title's last line; a long title wraps before it.
            line->addWidget(new PostTitle(post.title));
            line->addWidget(new KindTag(post.kind), 0, Qt::AlignTop);
            // The stretch takes the spare width, which keeps the tag beside a short title instead
            // of letting the title push it to the far end.
            line->addStretch(1);
            // The title is passed as text as well as in the label view, and an undated post gets
            // an empty status. The thumbnail takes the place of the icon, hence the null.
            rows << linkRow(post.title, nullptr, [this, slug = post.slug] { open(Site::newsPost(slug)); }, label,
                            new NewsThumbnail(post, thumbnailWidth),
                            post.publishedAt ? dateText(*post.publishedAt) : QString());
        }
        rows << linkRow(QStringLiteral("All news"), &AppIcons::search, [this] { open(Site::webBase() + QStringLiteral("/news")); });
        list_->addWidget(new SettingsGroup(rows));
        return;
    }
    // One card serves both empty cases and differs in its wording. Only after a failure does it
    // add the button, as there may then be posts to read on the site.
    const bool failed = content.newsFailed();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cardGap);
    column->addWidget(new AppIcon(AppIcons::sparkle, cardIcon, ColorRef(&AppColors::accent)), 0, Qt::AlignLeft);
    const QString title = failed ? QStringLiteral("Couldn't load the news") : QStringLiteral("Nothing new right now");
    // A card's title, over a text larger than a label: the type scale's card heading.
    auto* heading = new StyledText(title, [] { return AppText::headingSm(); }, true);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    column->addWidget(mutedLine(failed ? QStringLiteral("The same posts are on our website.")
                                       : QStringLiteral("New features and announcements will show up here.")));
    if (failed) {
        column->addSpacing(cardGap);
        auto* website = new PrimaryButton(QStringLiteral("Open news on the website"),
                                          [this] { open(Site::webBase() + QStringLiteral("/news")); });
        website->setFullWidth(false);
        column->addWidget(website, 0, Qt::AlignLeft);
    }
    list_->addWidget(new AppCard(body, {.padding = QMargins(20, 20, 20, 20), .raised = false, .radius = 18,
                                        .face = ColorRef(&AppColors::surface1), .border = ColorRef(&AppColors::divider)}));
}
