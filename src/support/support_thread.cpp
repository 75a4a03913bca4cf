#include "support/support_thread.h"

#include "shell/settings_dialog.h"
#include "shell/settings_host.h"
#include "shell/settings_sections.h"
#include "widgets/back_chip.h"
#include "widgets/navigator.h"
#include "widgets/placeholder_page.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// The conversation of one ticket, until it is built; its back control returns to the page
// under it.
class SupportThreadPlaceholder final : public PlaceholderPage {
public:
    explicit SupportThreadPlaceholder(const QString& ticketId)
        : PlaceholderPage(QStringLiteral("Conversation"), QStringLiteral("Ticket ") + ticketId, nullptr) {
        const QPointer<SupportThreadPlaceholder> self(this);
        auto* back = new BackChip([self] {
            if (Navigator* stack = self ? Navigator::of(self) : nullptr) stack->pop();
        });
        back->setSemanticLabel(QStringLiteral("Back"));
        if (auto* column = qobject_cast<QBoxLayout*>(layout())) column->insertWidget(0, back, 0, Qt::AlignLeft);
    }
};

}  // namespace

QCoro::Task<> openSupportThread(QWidget* context, QString ticketId) {
    if (Navigator* stack = SettingsHost::embedded(context) ? Navigator::of(context) : nullptr) {
        co_await awaitPage(settingsPage(stack, new SupportThreadPlaceholder(ticketId)));
        co_return;
    }
    co_await showSettingsDialog(context, SettingsSection::support, ticketId);
}
