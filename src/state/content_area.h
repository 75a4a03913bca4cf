#pragma once

#include "models/kb_category.h"
#include "models/legal_document.h"
#include "models/news_post.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class ApiNewsItem;

// The service's public content, which needs no sign-in and outlives every session: live
// incidents, the news feed, the help-centre index, single guides and posts, and the legal
// documents that registration asks the user to accept.
//
// The loads never fail with an ApiException: incidents keep their last list silently, news and
// help record the failure for their screens. Anything else (a malformed answer) reaches the
// caller. Overlapping loads of one kind both apply their answers; the last one wins.
class ContentArea final : public StateArea {
public:
    explicit ContentArea(AppState& state);

    // Unresolved incidents with a slug, in the service's order.
    const QList<NewsPost>& incidents() const { return incidents_; }
    // When the last incident load started, by the state's clock.
    std::optional<QDateTime> incidentsCheckedAt() const { return incidentsCheckedAt_; }
    // Without `force`, does nothing within a minute of the last start, failed or not.
    QCoro::Task<> loadIncidents(bool force = false);

    const QList<NewsPost>& news() const { return news_; }
    bool newsLoaded() const { return newsLoaded_; }   // answered at least once, either way
    bool newsFailed() const { return newsFailed_; }   // the last load failed; the posts stay
    QCoro::Task<> loadNews();

    // None until a load succeeded; only categories with at least one article.
    const std::optional<QList<KbCategory>>& helpCategories() const { return helpCategories_; }
    bool helpFailed() const { return helpFailed_; }
    QCoro::Task<> loadKb();

    // One guide, or the "post" of one news post ({} when the answer has none); these do fail.
    QCoro::Task<QJsonObject> kbArticle(QString slug);
    QCoro::Task<QJsonObject> newsPost(QString slug);

    // The documents in the service's order; the built-in three when the service has none or
    // cannot be reached. Never fails. A successful load is kept for the life of the process;
    // after a failure the next call asks again.
    QCoro::Task<QList<LegalDocument>> legalDocuments();

    // Terms of Service, Refund Policy and Privacy Policy on the product web site.
    static QList<LegalDocument> builtInLegalDocuments();
    static NewsPost mapNews(const ApiNewsItem& item);

    // The third wave loads the incidents, forced.
    QCoro::Task<> loadForSession(LoadWave wave) override;

private:
    QCoro::Task<QList<LegalDocument>> loadLegal();
    static QCoro::Task<> settle(std::shared_ptr<SharedCompletion<QList<LegalDocument>>> load,
                                QCoro::Task<QList<LegalDocument>> work, std::weak_ptr<void> owner,
                                ContentArea* area);

    AppState& state_;
    QList<NewsPost> incidents_;
    std::optional<QDateTime> incidentsCheckedAt_;
    QList<NewsPost> news_;
    bool newsLoaded_ = false;
    bool newsFailed_ = false;
    std::optional<QList<KbCategory>> helpCategories_;
    bool helpFailed_ = false;
    std::shared_ptr<SharedCompletion<QList<LegalDocument>>> legalLoad_;
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);   // settle() outlives us safely
};
