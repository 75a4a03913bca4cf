#pragma once

#include "models/support_ticket.h"
#include "widgets/settings_row.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class StyledText;
class SupportStatusTag;

// A line of the notes sent with a conversation's first message ("Region: US").
struct ContextFact {
    QString key;
    QString value;   // may be empty
    bool operator==(const ContextFact&) const = default;
};

// What a conversation is about: its status, number, topic and dates, then the facts sent with
// it, with ways to the phone, its subscription and the invoices. In the conversation's side
// panel, or in a sheet with a heading of its own. Follows the conversation in place, so a row
// that stays keeps its focus and hover.
class SupportDetails : public QWidget {
    Q_OBJECT
public:
    // `navigation` is where the phone, subscription and invoices open from.
    SupportDetails(const SupportTicket& ticket, const QString& notes, QWidget* navigation, bool inSheet,
                   QWidget* parent = nullptr);

    // The notes' lines as key and value: headings (ending in ":") and blank lines left out; a
    // line without ": " in its first 25 characters is a key alone.
    static QList<ContextFact> contextFacts(const QString& notes);

    // Shows `ticket` and `notes` now: the phone and its subscription as the state has them.
    void present(const SupportTicket& ticket, const QString& notes);

private:
    QList<SettingsRow::Options> aboutRows(const SupportTicket& ticket, const QList<ContextFact>& facts);
    SettingsRow::Options deviceRow(const SupportTicket& ticket, const std::optional<QString>& value);
    SettingsRow::Options subscriptionRow(const SupportTicket& ticket, const std::optional<QString>& value);
    void presentAbout(const SupportTicket& ticket, const QList<ContextFact>& facts);
    // Closes the sheet first when in one; then `open` runs from the navigation context.
    void go(std::function<void(QWidget* from)> open);

    QPointer<QWidget> navigation_;
    bool inSheet_;
    SupportStatusTag* status_ = nullptr;
    StyledText* number_ = nullptr;
    StyledText* topic_ = nullptr;
    StyledText* opened_ = nullptr;
    StyledText* updated_ = nullptr;
    QWidget* about_ = nullptr;
    QVBoxLayout* aboutSlot_ = nullptr;
    QWidget* footnote_ = nullptr;
    QWidget* aboutGroup_ = nullptr;
    struct AboutRow {
        SettingsRow* view;
        const IconSpec* icon;   // the row has no setter for it
        std::shared_ptr<std::function<void()>> tap;   // what a tap on the row does now
    };
    QList<AboutRow> aboutRows_;
};
