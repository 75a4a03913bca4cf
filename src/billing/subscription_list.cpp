#include "billing/subscription_list.h"

#include "billing/subscription_screen.h"
#include "phones/danger_group.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/density.h"
#include "theme/surface_styles.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/page_opening.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString subscriptionsArea = QStringLiteral("billing[subscriptions]");
constexpr int soonDays = 3;

// The same text with no-break spaces, so that it never breaks across lines.
QString unbroken(QString text) { return text.replace(u' ', QChar(0x00A0)); }

bool isExpired(const RozorOdive& phone) { return phone.status == DeviceStatus::expired; }

void openSubscription(QWidget* context, const QString& id, bool extend) {
    detach(pushScreen(context, new SubscriptionScreen(id, extend)), subscriptionsArea);
}

// A status line that wraps by lines and asks for the height of the lines it has at its width:
// the row it sits in sizes itself from its content's hints, not by height for width.
class StatusLine final : public StyledText {
public:
    using StyledText::StyledText;

    QSize sizeHint() const override {
        QSize hint = StyledText::sizeHint();
        if (width() > 0) hint.setHeight(heightForWidth(width()));
        return hint;
    }
    QSize minimumSizeHint() const override {
        QSize hint = StyledText::minimumSizeHint();
        if (width() > 0) hint.setHeight(heightForWidth(width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        StyledText::resizeEvent(event);
        const int lines = int(this->lines(width()).size());
        if (lines == lines_) return;
        lines_ = lines;
        updateGeometry();
    }

private:
    int lines_ = 1;
};

}  // namespace

// The name over the status line, which wraps rather than being cut in a narrow panel; the end
// phrase moves down whole.
QWidget* SubscriptionList::texts(const RozorOdive& phone) {
    const style::SettingsRow& st = style::SettingsRow::standard();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(st.statusGap);
    column->addWidget(new StyledText(phone.name, [&st] {
        return AppText::labelLg().withHeight(st.labelLineHeight).withColor(st.label);
    }, true));
    const std::optional<ColorRef> color = statusColor(phone);
    auto* status = new StatusLine(statusLine(phone), [&st, color] {
        const AppTextStyle style = AppText::footnote().withSize(st.statusSize);
        return color ? style.withColor(color->resolve()) : style;
    }, true);
    status->setWrapByLines(true);
    column->addWidget(status);
    return holder;
}

QList<RozorOdive> subscriptionsByEnd(const AppState& state) {
    QList<RozorOdive> own;
    for (const RozorOdive& phone : state.phones().devices())
        if (!phone.sharedFrom) own << phone;
    std::sort(own.begin(), own.end(), [](const RozorOdive& a, const RozorOdive& b) {
        if (isExpired(a) != isExpired(b)) return isExpired(a);
        if (a.paidUntil != b.paidUntil) return a.paidUntil < b.paidUntil;
        if (a.name != b.name) return a.name < b.name;
        return a.id < b.id;
    });
    return own;
}

double monthlyCost(const QList<RozorOdive>& phones) {
    double total = 0;
    for (const RozorOdive& phone : phones) total += phone.plan.monthlyPrice();
    return total;
}

SubscriptionList::SubscriptionList(const QList<RozorOdive>& phones, QWidget* viewAll, QWidget* parent) : QWidget(parent) {
    QList<QWidget*> rows;
    const QPointer<SubscriptionList> self(this);
    for (const RozorOdive& phone : phones) {
        SettingsRow::Options options;
        options.label = phone.name;
        options.labelView = texts(phone);
        options.icon = &AppIcons::phone;
        options.value = priceText(phone);
        AppTextStyle value = AppText::label().withColor(isExpired(phone) ? &AppColors::error : &AppColors::textPrimary);
        value.tabular = true;
        options.valueStyle = value;
        options.chevron = true;
        const QString id = phone.id;
        options.onTap = [self, id] {
            if (self) openSubscription(self, id, false);
        };
        auto* row = new SettingsRow(options);
        row->setObjectName(QStringLiteral("subscription-") + id);
        row->setMinimumHeight(Density::rowTall);
        rows_ << row;
        RowActions actions{
            .renew = [self, id] { if (self) openSubscription(self, id, true); },
            .deletePhone =
                [self, id] {
                    if (!self) return;
                    AppState& state = AppScope::read(self);
                    if (const RozorOdive* found = state.phones().deviceOrNull(id))
                        detach(deletePhone(self, state, *found), subscriptionsArea);
                },
            .openSubscription = [self, id] { if (self) openSubscription(self, id, false); },
        };
        rows << wrapRow(row, actions);
    }
    if (viewAll) rows << viewAll;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SettingsGroup(rows));
}

QString SubscriptionList::statusLine(const RozorOdive& phone) {
    QString line = phone.plan.name + QStringLiteral(" · ") + phone.term.label();
    if (isExpired(phone)) {
        if (phone.retainedUntil)
            return line + QStringLiteral(" · Expired, data kept until ") + Fmt::date(*phone.retainedUntil);
        return line + QStringLiteral(" · Expired, data removed");
    }
    const QString phrase = phone.autoRenew ? QStringLiteral("Renews ") : QStringLiteral("Ends ");
    return line + QStringLiteral(" · ") + unbroken(phrase + Fmt::date(phone.paidUntil));
}

QString SubscriptionList::priceText(const RozorOdive& phone) { return Fmt::price(phone.termPrice()) + phone.term.suffix(); }

std::optional<ColorRef> SubscriptionList::statusColor(const RozorOdive& phone) {
    if (isExpired(phone)) return ColorRef(&AppColors::error);
    if (phone.daysLeft <= soonDays) return ColorRef(&AppColors::warning);
    return std::nullopt;
}

QString SubscriptionList::shapeOf(const QList<RozorOdive>& phones) {
    QStringList parts;
    for (const RozorOdive& phone : phones) {
        const auto color = statusColor(phone);
        parts << phone.id << phone.name << statusLine(phone) << priceText(phone)
              << QString::number(isExpired(phone) ? 2 : color ? 1 : 0);
    }
    return parts.join(u'\n');
}

QWidget* SubscriptionList::wrapRow(SettingsRow* row, const RowActions& actions) {
    Q_UNUSED(actions);
    return row;
}
