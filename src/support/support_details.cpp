/*
 * Shows what a support conversation is about: a fixed block of ticket facts, then rows for its
 * device, subscription, invoice and the context read from the notes. The constructor builds the
 * widgets and ends in present, which also takes later readings of the ticket. present fills the
 * fixed lines and passes the parsed notes to presentAbout, which updates the rows in place when
 * their shape is unchanged and remakes them otherwise. Row taps go through go, which closes the
 * surrounding sheet before a page opens.
 */
#include "support/support_details.h"

#include "billing/invoices_screen.h"
#include "billing/subscription_screen.h"
#include "phones/phone_menus.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "support/support_status_tag.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/bare_layout.h"
#include "widgets/modal_route.h"
#include "widgets/page_opening.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"

#include <QBoxLayout>
#include <QTimer>

namespace {

const QString detailsArea = QStringLiteral("support[details]");
constexpr qsizetype keyLimit = 24;
constexpr int factSpacing = 10;
constexpr int factGap = 12;
constexpr int headingGap = 4;
constexpr int footnoteGap = 8;
constexpr QMargins sectionPadding{0, 18, 0, 8};

AppTextStyle mutedLabel() { return AppText::interfaceStyle(400, 13, 18, ColorRef(&AppColors::textMuted)); }
AppTextStyle factValue() { return AppText::interfaceStyle(500, 13, 18, ColorRef(&AppColors::textPrimary)); }

// Expects the key in lower case, as aboutRows passes it. It returns a reference because rows store
// the icon's address and presentAbout compares those addresses to tell whether a row can be kept.
// "device" and "subscription" arrive here only when the ticket cannot back a linked row.
const IconSpec& iconForKey(const QString& key) {
    if (key == u"app version") return AppIcons::download;
    if (key == u"platform") return AppIcons::chip;
    if (key == u"device") return AppIcons::phone;
    if (key == u"subscription") return AppIcons::tag;
    if (key == u"region") return AppIcons::location;
    return AppIcons::document;
}

// One fact: its label, muted, taking the free width, and its value at the right.
QWidget* fact(const QString& label, QWidget* value) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(factGap);
    line->addWidget(new StyledText(label, [] { return mutedLabel(); }), 1);
    line->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

StyledText* factText(const QString& text) { return new StyledText(text, [] { return factValue(); }); }

}  // namespace

QList<ContextFact> SupportDetails::contextFacts(const QString& notes) {
    QList<ContextFact> facts;
    for (const QString& raw : notes.split(u'\n')) {
        const QString line = raw.trimmed();
        // Blank lines and headings are skipped. Trimming comes first, so a label with nothing
        // after it, such as "Region: ", also ends in a colon here and is dropped.
        if (line.isEmpty() || line.endsWith(u':')) continue;
        // The space is part of the separator, so a time such as "10:30" is not split. The first
        // match wins: "Device: Work: blue" splits at 6 into "Device" and "Work: blue".
        const qsizetype at = line.indexOf(QStringLiteral(": "));
        // A label needs 1 to 24 characters before the colon. A longer run is taken for a sentence
        // that happens to contain one, and the whole line is kept as the key with an empty value.
        if (at >= 1 && at <= keyLimit) facts.append({line.left(at).trimmed(), line.mid(at + 2).trimmed()});
        else facts.append({line, QString()});
    }
    return facts;
}

SupportDetails::SupportDetails(const SupportTicket& ticket, const QString& notes, QWidget* navigation, bool inSheet,
                               QWidget* parent)
    : QWidget(parent), navigation_(navigation), inSheet_(inSheet) {
    setObjectName(QStringLiteral("supportDetails"));
    QVBoxLayout* column = bareColumn(this);
    if (inSheet) {
        column->addWidget(new StyledText(QStringLiteral("Details"), [] { return AppText::titleXs(); }));
        column->addSpacing(headingGap);
        column->addWidget(new StyledText(QStringLiteral("What this conversation is about, so support does not have to ask."),
                                         [] { return AppText::footnote(); }, true));
    }
    column->addWidget(new SectionLabel(QStringLiteral("Conversation"), nullptr, sectionPadding));
    auto* facts = new QVBoxLayout;
    facts->setSpacing(factSpacing);
    status_ = new SupportStatusTag(ticket.status);
    facts->addWidget(fact(QStringLiteral("Status"), status_));
    // The values start empty; present fills them, and hides the lines that stay empty.
    number_ = factText({});
    facts->addWidget(fact(QStringLiteral("Number"), number_));
    topic_ = factText({});
    facts->addWidget(fact(QStringLiteral("Topic"), topic_));
    opened_ = factText({});
    facts->addWidget(fact(QStringLiteral("Opened"), opened_));
    updated_ = factText({});
    facts->addWidget(fact(QStringLiteral("Last update"), updated_));
    column->addLayout(facts);

    about_ = new QWidget;
    QVBoxLayout* about = bareColumn(about_);
    about->addWidget(new SectionLabel(QStringLiteral("About"), nullptr, sectionPadding));
    // The slot holds the rows' place above the footnote, so a remade group lands there and not at
    // the end of the column.
    aboutSlot_ = bareSlot(about);
    footnote_ = padded(new StyledText(QStringLiteral("Sent with your first message, so support does not have to ask."),
                                      [] { return mutedLabel(); }, true),
                       QMargins(0, footnoteGap, 0, 0));
    about->addWidget(footnote_);
    column->addWidget(about_);
    column->addStretch(1);
    // Must come last, as present uses the status tag, the value labels, the slot and the footnote
    // without null checks.
    present(ticket, notes);
}

void SupportDetails::present(const SupportTicket& ticket, const QString& notes) {
    status_->setStatus(ticket.status);
    // A fact without a value leaves its line out.
    const auto line = [](StyledText* value, const QString& text) {
        // Unchanged text is left alone, so a repeated reading does no needless work.
        if (value->text() != text) value->setText(text);
        // The parent is the row that fact() made, so hiding it takes the label along. This relies
        // on the value staying a direct child of that row.
        value->parentWidget()->setVisible(!text.isEmpty());
    };
    line(number_, ticket.number);
    line(topic_, ticket.category.label());
    line(opened_, ticket.createdAt ? Fmt::dateLong(*ticket.createdAt) : QString());
    line(updated_, ticket.updatedAt ? Fmt::since(*ticket.updatedAt) : QString());

    const QList<ContextFact> context = contextFacts(notes);
    // A linked device or invoice is enough for the section, even when the notes give no facts.
    const bool about = ticket.deviceId || ticket.invoiceId || !context.isEmpty();
    presentAbout(ticket, about ? context : QList<ContextFact>());
    about_->setVisible(about);
    // The footnote speaks of what was sent with the message, so it follows the notes: a ticket
    // with only an invoice shows the section without it.
    footnote_->setVisible(!context.isEmpty());
}

void SupportDetails::presentAbout(const SupportTicket& ticket, const QList<ContextFact>& facts) {
    const QList<SettingsRow::Options> rows = ticket.deviceId || ticket.invoiceId || !facts.isEmpty()
                                                 ? aboutRows(ticket, facts)
                                                 : QList<SettingsRow::Options>();
    // A row changes in place but for its icon and whether it taps at all: rows that differ in
    // those, or another number of rows, are made again.
    bool same = aboutGroup_ && rows.size() == aboutRows_.size();
    // Taps cannot be compared with each other, only whether each is set. For example, a device
    // that leaves the account loses its tap, so the rows are made again.
    for (qsizetype i = 0; same && i < rows.size(); ++i)
        same = rows.at(i).icon == aboutRows_.at(i).icon && bool(rows.at(i).onTap) == bool(*aboutRows_.at(i).tap);
    if (same) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const SettingsRow::Options& o = rows.at(i);
            const AboutRow& row = aboutRows_.at(i);
            row.view->setLabel(o.label);
            row.view->setStatus(o.status);
            row.view->setValue(o.value);
            row.view->setValueStyle(o.valueStyle);
            row.view->setChevron(o.chevron);
            *row.tap = o.onTap;
        }
        return;
    }
    if (aboutGroup_) {
        // Deletion waits for the event loop, so the old group is hidden now; otherwise it would
        // show together with the new one.
        aboutGroup_->hide();
        aboutGroup_->deleteLater();
        aboutGroup_ = nullptr;
    }
    // The entries point at rows inside the group being deleted, so they have to go with it, also
    // when no new rows follow.
    aboutRows_.clear();
    if (rows.isEmpty()) return;
    QList<QWidget*> views;
    for (SettingsRow::Options o : rows) {
        // The row taps through its slot, which a later reading fills with the tap of its day.
        auto tap = std::make_shared<std::function<void()>>(std::move(o.onTap));
        // Only a row that has a tap gets the forwarding function. The lambda shares ownership of
        // the slot, so replacing the slot's content later changes what the same row does.
        if (*tap) o.onTap = [tap] { (*tap)(); };
        auto* view = new SettingsRow(o);
        // The icon and the slot are kept beside the view, because the next reading compares
        // against them.
        aboutRows_.append({view, o.icon, tap});
        views << view;
    }
    aboutGroup_ = new SettingsGroup(views);
    aboutSlot_->addWidget(aboutGroup_);
}

QList<SettingsRow::Options> SupportDetails::aboutRows(const SupportTicket& ticket, const QList<ContextFact>& facts) {
    // The state is looked up from navigation_ while that widget exists, otherwise from this one.
    AppState& state = AppScope::read(navigation_ ? navigation_.data() : this);
    // True only when the ticket names a device that the phones state still knows. A subscription
    // row is linked under this condition alone.
    const bool onAccount = ticket.deviceId && state.phones().deviceOrNull(*ticket.deviceId);
    QList<SettingsRow::Options> rows;
    bool deviceShown = false;
    bool subscriptionShown = false;
    // Rows keep the order of the notes. A "Device" or "Subscription" line becomes a linked row
    // where the ticket allows it, and any other line becomes a plain row that does not tap.
    for (const ContextFact& f : facts) {
        const QString key = f.key.toLower();
        if (key == u"device" && ticket.deviceId) {
            rows.append(deviceRow(ticket, f.value));
            deviceShown = true;
        } else if (key == u"subscription" && onAccount) {
            rows.append(subscriptionRow(ticket, f.value));
            subscriptionShown = true;
        } else {
            SettingsRow::Options plain;
            plain.label = f.key;
            plain.icon = &iconForKey(key);
            plain.status = f.value;
            rows.append(plain);
        }
    }
    // Notes may leave out the device or the subscription. The flags add the missing row after the
    // facts without repeating one that the notes already gave.
    if (ticket.deviceId && !deviceShown) rows.append(deviceRow(ticket, std::nullopt));
    if (onAccount && !subscriptionShown) rows.append(subscriptionRow(ticket, std::nullopt));
    if (ticket.invoiceId) {
        SettingsRow::Options bill;
        bill.label = QStringLiteral("Bill");
        bill.icon = &AppIcons::document;
        bill.status = QStringLiteral("In your invoices");
        bill.value = *ticket.invoiceId;
        bill.valueStyle = AppText::monoSm();
        bill.chevron = true;
        bill.onTap = [this] {
            // The tap opens the whole list of invoices, so the id in the row's value is what tells
            // the user which one is meant.
            go([](QWidget* from) { detach(pushScreen(from, new InvoicesScreen(InvoicesScreen::Options{})), detailsArea); });
        };
        rows.append(bill);
    }
    return rows;
}

SettingsRow::Options SupportDetails::deviceRow(const SupportTicket& ticket, const std::optional<QString>& value) {
    AppState& state = AppScope::read(navigation_ ? navigation_.data() : this);
    const QString id = ticket.deviceId.value_or(QString());
    const RozorOdive* phone = state.phones().deviceOrNull(id);
    const bool given = value && !value->isEmpty();   // a bare "Device" line gives nothing
    SettingsRow::Options options;
    options.label = QStringLiteral("Device");
    options.icon = &AppIcons::phone;
    // The text from the notes comes first, then the phone's present status. Only when both are
    // missing does the row say that the device has left the account.
    options.status = given ? *value : phone ? phone->status.label() : QStringLiteral("No longer on this account");
    if (phone) {
        options.value = phone->name;
        options.chevron = true;
        // Captures the id and not the phone pointer, since the tap can come long after the phones
        // state has changed.
        options.onTap = [this, id] { go([id](QWidget* from) { showPhonePage(from, id); }); };
    } else if (!given) {
        options.value = id;
        options.valueStyle = AppText::monoSm();
    }
    return options;
}

SettingsRow::Options SupportDetails::subscriptionRow(const SupportTicket& ticket, const std::optional<QString>& value) {
    AppState& state = AppScope::read(navigation_ ? navigation_.data() : this);
    const QString id = ticket.deviceId.value_or(QString());
    const RozorOdive* phone = state.phones().deviceOrNull(id);
    SettingsRow::Options options;
    options.label = QStringLiteral("Subscription");
    options.icon = &AppIcons::tag;
    options.chevron = true;
    // The price line stands in when the notes give no text, which includes a bare "Subscription"
    // line with an empty value.
    options.status = value && !value->isEmpty() ? *value : (phone ? phone->priceLine() : QString());
    // The plan's name is added only for a row the notes did not mention. A bare "Subscription"
    // line still counts as a mention, so it gets the price line without the name.
    if (!value && phone) options.value = phone->plan.name;
    // The tap is set in every case, which is why the chevron above needs no condition.
    options.onTap = [this, id] {
        go([id](QWidget* from) { detach(pushScreen(from, new SubscriptionScreen(id)), detailsArea); });
    };
    return options;
}

// Opens a page from navigation_, or from this widget when there is none. In a sheet the opening is
// put off to the next turn of the event loop, with the source widget as the timer's context, so it
// is dropped if that widget is destroyed first. The details in a sheet therefore need a
// navigation_ that outlives the sheet; this widget goes away with it.
void SupportDetails::go(std::function<void(QWidget* from)> open) {
    const QPointer<QWidget> from = navigation_ ? navigation_ : QPointer<QWidget>(this);
    if (inSheet_) {
        if (ModalRoute* sheet = ModalRoute::of(this)) sheet->close();
        // The sheet goes first; the page opens from the conversation once it has.
        QTimer::singleShot(0, from, [from, open] {
            if (from) open(from);
        });
        return;
    }
    // Outside a sheet nothing has to close first, so the page opens within the tap itself.
    open(from);
}
