#include "state/content_area.h"

#include "api/rozorodive_api.h"
#include "records/api_legal_document.h"
#include "site.h"
#include "state/app_state.h"

#include <QDebug>

ContentArea::ContentArea(AppState& state) : state_(state) {}

QList<LegalDocument> ContentArea::builtInLegalDocuments() {
    const QString site = Site::webBase();
    return {
        {QStringLiteral("terms"), QStringLiteral("Terms of Service"), site + QStringLiteral("/terms")},
        {QStringLiteral("refunds"), QStringLiteral("Refund Policy"), site + QStringLiteral("/refunds")},
        {QStringLiteral("privacy"), QStringLiteral("Privacy Policy"), site + QStringLiteral("/privacy")},
    };
}

QCoro::Task<QList<LegalDocument>> ContentArea::legalDocuments() {
    auto load = legalLoad_;
    if (!load) {
        load = legalLoad_ = std::make_shared<SharedCompletion<QList<LegalDocument>>>();
        // May settle (and forget itself) before it returns, when the state is disposed.
        [[maybe_unused]] auto running = settle(load, loadLegal(), alive_, this);
    }
    const QFuture<QList<LegalDocument>> future = load->future();
    co_return co_await future;
}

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
        load->complete(builtInLegalDocuments());
    }
}

QCoro::Task<QList<LegalDocument>> ContentArea::loadLegal() {
    const auto alive = state_.lifeGuard();
    alive.require();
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
    co_return documents.isEmpty() ? builtIn : documents;
}
