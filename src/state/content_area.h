#pragma once

#include "models/legal_document.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>

class AppState;

// The service's public content, which needs no sign-in and outlives every session. For now the
// legal documents that registration asks the user to accept.
class ContentArea final : public StateArea {
public:
    explicit ContentArea(AppState& state);

    // The documents in the service's order; the built-in three when the service has none or
    // cannot be reached. Never fails. A successful load is kept for the life of the process;
    // after a failure the next call asks again.
    QCoro::Task<QList<LegalDocument>> legalDocuments();

    // Terms of Service, Refund Policy and Privacy Policy on the product web site.
    static QList<LegalDocument> builtInLegalDocuments();

private:
    QCoro::Task<QList<LegalDocument>> loadLegal();
    static QCoro::Task<> settle(std::shared_ptr<SharedCompletion<QList<LegalDocument>>> load,
                                QCoro::Task<QList<LegalDocument>> work, std::weak_ptr<void> owner,
                                ContentArea* area);

    AppState& state_;
    std::shared_ptr<SharedCompletion<QList<LegalDocument>>> legalLoad_;
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);   // settle() outlives us safely
};
