/*
 * Fetches the service's public content and keeps the last good answer of each kind. Incidents,
 * news and help follow one path: take a life guard, ask, check the guard, then replace the whole
 * list and tell listeners. Single guides and posts are passed straight through and not stored.
 * Legal documents work differently: callers share one completion in legalLoad_, which settle()
 * fulfils with the service's list or, on failure, the built-in one.
 */
#include "state/content_area.h"

#include "api/api_exception.h"
#include "api/article_api.h"
#include "api/rozorodive_api.h"
#include "records/api_legal_document.h"
#include "records/api_news_item.h"
#include "site.h"
#include "state/app_state.h"
#include "util/clock.h"

#include <QDebug>

#include <chrono>

namespace {

constexpr std::chrono::seconds incidentsSpacing{60};

}  // namespace

ContentArea::ContentArea(AppState& state) : state_(state) {}

// Used for incidents and news alike. Summary, severity and state become an empty string when the
// service leaves them out.
NewsPost ContentArea::mapNews(const ApiNewsItem& item) {
    NewsPost post;
    post.slug = item.slug();
    post.thumbnailLight = item.thumbnailLight();
    post.thumbnailDark = item.thumbnailDark();
    post.kind = item.kind();
    post.title = item.title();
    post.summary = item.summary().value_or(QString());
    post.publishedAt = item.publishedAt();
    post.severity = item.severity().value_or(QString());
    post.state = item.state().value_or(QString());
    post.startedAt = item.startedAt();
    return post;
}

QCoro::Task<> ContentArea::loadForSession(LoadWave wave) {
    // Forced, so that a check made shortly before the session began does not hold this one off.
    if (wave == LoadWave::third) co_await loadIncidents(true);
}

QCoro::Task<> ContentArea::loadIncidents(bool force) {
    const auto alive = state_.lifeGuard();
    // The guard can be false from the start, when the state was disposed before the call.
    if (!alive) co_return;
    const QDateTime now = Clock::current().now();
    if (!force && AppState::lessThanAgo(incidentsCheckedAt_, incidentsSpacing)) co_return;
    // Stamped before asking, so a failed load also holds the next unforced one off.
    incidentsCheckedAt_ = now;
    QList<ApiNewsItem> answered;
    try {
        answered = co_await state_.api().liveIncidents();
    } catch (const ApiException&) {
        co_return;   // the last list stays until a later load gets through
    }
    if (!alive) co_return;
    QList<NewsPost> live;
    for (const ApiNewsItem& item : answered) {
        // An item with no state at all counts as live; only an explicit "resolved" takes it off
        // the list.
        if (item.slug().isEmpty() || item.state() == QStringLiteral("resolved")) continue;
        live.append(mapNews(item));
    }
    // Replaces the list as a whole, so an incident missing from the answer disappears.
    incidents_ = std::move(live);
    state_.notifyListeners(StatePart::content);
}

QCoro::Task<> ContentArea::loadNews() {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return;
    QList<ApiNewsItem> answered;
    bool failed = false;
    try {
        answered = co_await state_.api().news();
    } catch (const ApiException&) {
        failed = true;
    }
    // Checked before the failure is recorded too, because that path also writes members.
    if (!alive) co_return;
    if (!failed) {
        QList<NewsPost> posts;
        for (const ApiNewsItem& item : answered)
            if (!item.slug().isEmpty()) posts.append(mapNews(item));
        news_ = std::move(posts);
    }
    newsFailed_ = failed;
    newsLoaded_ = true;
    state_.notifyListeners(StatePart::content);
}

QCoro::Task<> ContentArea::loadKb() {
    const auto alive = state_.lifeGuard();
    if (!alive) co_return;
    QList<QJsonObject> answered;
    bool failed = false;
    try {
        answered = co_await state_.api().kbIndex();
    } catch (const ApiException&) {
        failed = true;
    }
    if (!alive) co_return;
    if (!failed) {
        QList<KbCategory> categories;
        for (const QJsonObject& entry : answered) {
            std::optional<KbCategory> category = KbCategory::fromJson(entry);
            // Entries that cannot be read are skipped one by one, without failing the load. If
            // nothing is left, the result is an empty list, which differs from the unset value
            // before the first success.
            if (category && !category->articles.isEmpty()) categories.append(std::move(*category));
        }
        helpCategories_ = std::move(categories);
    }
    helpFailed_ = failed;
    state_.notifyListeners(StatePart::content);
}

// The slug is taken by value because the coroutine may go on after the caller's string is gone.
// Service errors reach the caller here, unlike in the loads above.
QCoro::Task<QJsonObject> ContentArea::kbArticle(QString slug) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_return co_await ArticleApi::kbArticle(state_.api(), std::move(slug));
}

QCoro::Task<QJsonObject> ContentArea::newsPost(QString slug) {
    const auto alive = state_.lifeGuard();
    alive.require();
    co_return co_await ArticleApi::newsPost(state_.api(), std::move(slug));
}

// loadLegal matches on these keys and takes the first entry's address as its fallback, so the
// terms must stay first.
QList<LegalDocument> ContentArea::builtInLegalDocuments() {
    const QString site = Site::webBase();
    return {
        {QStringLiteral("terms"), QStringLiteral("Terms of Service"), site + QStringLiteral("/terms")},
        {QStringLiteral("refunds"), QStringLiteral("Refund Policy"), site + QStringLiteral("/refunds")},
        {QStringLiteral("privacy"), QStringLiteral("Privacy Policy"), site + QStringLiteral("/privacy")},
    };
}

QCoro::Task<QList<LegalDocument>> ContentArea::legalDocuments() {
    // A copy of its own keeps the completion alive when settle() lets go of legalLoad_.
    auto load = legalLoad_;
    if (!load) {
        // Stored before settle() starts: set afterwards, a load that failed at once would stay
        // remembered and its built-in list would be given out from then on.
        load = legalLoad_ = std::make_shared<SharedCompletion<QList<LegalDocument>>>();
        // May settle (and forget itself) before it returns, when the state is disposed.
        [[maybe_unused]] auto running = settle(load, loadLegal(), alive_, this);
    }
    const QFuture<QList<LegalDocument>> future = load->future();
    co_return co_await future;
}

// Static, and given a weak owner, because it can outlive the area: the area pointer may be used
// only while owner has not expired.
QCoro::Task<> ContentArea::settle(std::shared_ptr<SharedCompletion<QList<LegalDocument>>> load,
                                  QCoro::Task<QList<LegalDocument>> work, std::weak_ptr<void> owner,
                                  ContentArea* area) {
    try {
        load->complete(co_await std::move(work));
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("content: the legal documents did not load (%1)")
                                    .arg(QString::fromUtf8(error.what()));
        // The next call asks the service again; this one still gets a list to show.
        if (!owner.expired() && area->legalLoad_ == load) area->legalLoad_.reset();
        // Completed after legalLoad_ is cleared, so a waiter that asks again on waking starts a
        // new load instead of getting this one.
        load->complete(builtInLegalDocuments());
    }
}

QCoro::Task<QList<LegalDocument>> ContentArea::loadLegal() {
    const auto alive = state_.lifeGuard();
    alive.require();
    // No member is used after this await, so the guard needs no second check.
    const QList<ApiLegalDocument> answered = co_await state_.api().legalDocuments();
    const QList<LegalDocument> builtIn = builtInLegalDocuments();
    QList<LegalDocument> documents;
    for (const ApiLegalDocument& item : answered) {
        const QString key = item.key();
        if (key.isEmpty()) continue;
        QString url = item.url();
        if (url.isEmpty()) {
            url = builtIn.front().url;   // the terms, unless the key is a built-in one
            for (const LegalDocument& known : builtIn)
                if (known.key == key) url = known.url;
        }
        documents.append({key, item.title(), url});
    }
    // An answer without usable entries is still a success: the built-in list is then kept and the
    // service is not asked again.
    co_return documents.isEmpty() ? builtIn : documents;
}
