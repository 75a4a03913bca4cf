// The refund of unused time on the seed account's "Shop": its subscription page with the
// "Unused time" row, the sheet with a running week, a week bought ahead, an upgrade's share
// and days from an earlier owner, and the sheet when nothing can come back.
#include "gallery_screen.h"

#include "gallery_renderer.h"
#include "gallery_standin.h"

#include "billing/subscription_refund.h"
#include "billing/subscription_screen.h"
#include "billing/term_group.h"
#include "shell/shell_tab.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace {

const QString galleryRefundPhone = QStringLiteral("ph-1002");
const QString galleryRefundPath = QStringLiteral("/v1/devices/ph-1002/subscription/refund");

// Queues the stand-in's next answer to the refund quote, so the stand-in itself stays as seeded.
bool scriptRefundQuote(const QJsonObject& body) {
    return gallery::script(QStringLiteral("GET"), galleryRefundPath, {QJsonObject{{"status", 200}, {"body", body}}});
}

QJsonObject paidAheadQuote() {
    const QDateTime now = Clock::current().now().toUTC();
    const QDateTime runningEnds = now.addSecs(4 * 24 * 3600 + 5 * 3600);
    const auto iso = [](const QDateTime& time) { return time.toString(Qt::ISODateWithMs); };
    return {{"current", QJsonObject{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7},
                                    {"remaining_days", 4.2}, {"refund_cents", 117}}},
            {"unused", QJsonArray{QJsonObject{{"term", "week"}, {"paid_cents", 196}, {"purchased_days", 7},
                                              {"remaining_days", 7}, {"refund_cents", 196}, {"starts_on", iso(runningEnds)}},
                                  QJsonObject{{"term", "week"}, {"paid_cents", 141}, {"purchased_days", 0},
                                              {"remaining_days", 0}, {"refund_cents", 141}}}},
            {"unused_days_not_refundable", 3},
            {"ends_on_if_unused_refunded", iso(runningEnds)},
            {"auto_renew_after_refund", false}};
}

// `quote` is made when the screen opens, with the times of the gallery's clock.
GalleryScreen refundSheetScreen(const QString& name, std::function<QJsonObject()> quote) {
    return gallery::overShell(name, ShellTab::devices,
        [quote](QWidget* shell, GalleryContext&) {
            scriptRefundQuote(quote());
            detach(showRefundSheet(shell, galleryRefundPhone), QStringLiteral("gallery"));
        },
        [](const QWidget* top) {
            const auto* sheet = top->findChild<RefundSheet*>();
            return sheet && sheet->phase() != RefundSheet::Phase::loading;
        });
}

GalleryScreen unusedTimePage() {
    return {.name = QStringLiteral("subscription-unused-time"),
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* {
                scriptRefundQuote(paidAheadQuote());
                return new SubscriptionScreen(galleryRefundPhone);
            },
            .shown = {},
            .ready =
                [](const QWidget* screen) {
                    const auto* page = qobject_cast<const SubscriptionScreen*>(screen);
                    return page && page->showsPhone() && page->termGroup() && page->termGroup()->unusedRow();
                },
            .size = std::nullopt};
}

const bool refundScreensAdded = gallery::add({
    unusedTimePage(),
    refundSheetScreen(QStringLiteral("refund-sheet"), paidAheadQuote),
    refundSheetScreen(QStringLiteral("refund-sheet-nothing-left"), [] { return QJsonObject{{"refundable", false}}; }),
});

}  // namespace
