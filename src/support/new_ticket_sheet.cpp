/*
 * Shows a modal sheet in which the user writes to support, and hands its caller the id of the
 * ticket that was opened. The category, phone, invoice, priority and attachment live in the
 * sheet's fields; pickers and prefilled values write them, and refresh() or refreshAttachment()
 * then redraws the texts, chips and buttons from them. Invoices are read on demand and kept, for
 * both the chip's label and the invoice picker. Sending checks the input, copies the fields and
 * opens the ticket through the support area. Success closes the route with the ticket's id, while
 * a failure leaves the sheet open with an error on the message field.
 */
#include "support/new_ticket_sheet.h"

#include "api/api_exception.h"
#include "billing/invoice_labels.h"
#include "models/rozor_odive.h"
#include "phones/device_detail_parts.h"
#include "records/api_invoice.h"
#include "state/app_scope.h"
#include "state/phones_area.h"
#include "state/support_area.h"
#include "state/wallet_area.h"
#include "support/new_ticket_pickers.h"
#include "support/support_attachments.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/clock.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/fit_scroll.h"
#include "widgets/modal_route.h"
#include "widgets/pick_upload_image.h"
#include "widgets/primary_button.h"
#include "widgets/shared_text.h"
#include "widgets/styled_text.h"
#include "widgets/wrap_row.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

constexpr int ticketTitleGap = 4;
constexpr int ticketAboutGap = 16;
constexpr int ticketChipsGap = 12;
constexpr int ticketChipSpacing = 8;
constexpr int ticketPreviewGap = 12;
constexpr int ticketActionsGap = 16;
constexpr int ticketAttachGap = 10;
constexpr int ticketConsentGap = 12;
constexpr qreal ticketActionHeight = 52;
constexpr qreal ticketAttachIconSize = 18;
constexpr int ticketMessageMinLines = 5;
constexpr int ticketMessageMaxLines = 10;
constexpr qreal ticketConsentIconSize = 13;
constexpr int ticketConsentIconGap = 6;
constexpr int ticketConsentParagraphGap = 4;
// The device picker's search outlives the picker by its closing animation.
constexpr std::chrono::milliseconds ticketSearchKeptAfterPicker{600};
const QString ticketAreaName = QStringLiteral("support[sheet]");

// The account's invoices; an empty list, not asked for again, when the service refused them.
QCoro::Task<QList<ApiInvoice>> invoicesOrNone(AppState& state) {
    // The await has to stand inside the try: a task's exception is rethrown where it is awaited,
    // not where it is created. Other exception types pass through to whoever awaits this.
    try {
        co_return co_await state.wallet().loadInvoices(std::nullopt);
    } catch (const ApiException&) {
        co_return QList<ApiInvoice>();
    }
}

const QString ticketEmptyMessageError = QStringLiteral("Tell us what happened, even in one sentence.");
const QString ticketNoTopUpError = QStringLiteral("Choose the top-up you want refunded.");

const QString ticketNotAttachedError =
    QStringLiteral("We could not attach that to your account. Send it again and we will look it up ourselves.");

// Shares no category with aboutInvoice(), so a ticket shows at most one of the two chips and
// carries at most one of the two ids.
bool aboutPhone(SupportCategory category) {
    return category == SupportCategory::device || category == SupportCategory::streaming;
}
bool aboutInvoice(SupportCategory category) {
    return category == SupportCategory::billing || category == SupportCategory::refund;
}

// The first `count` characters, counted by code point so that no pair is split.
QString firstCharacters(const QString& text, qsizetype count) {
    // QString counts UTF-16 units, so a character outside the basic plane has size 2 but is one
    // point here. Five such characters with a count of 3 give three whole characters, 6 units
    // long.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

}  // namespace

// Dated invoices come first, newest on top, then the undated ones. Loaded as A (3 May), B (no
// date), C (5 May), D (no date), the result is C, A, B, D. For a refund only refundable top-ups
// are kept; other categories keep the whole list.
QList<ApiInvoice> choosableInvoices(const QList<ApiInvoice>& loaded, SupportCategory category) {
    // Ranked by position so that ties, and every undated invoice, keep the service's order: a
    // comparison calling any undated invoice equal to every other would not be a strict weak
    // order, which std::sort may not be given.
    QList<std::pair<qsizetype, ApiInvoice>> ranked;
    for (const ApiInvoice& invoice : loaded)
        if (category != SupportCategory::refund || invoice.isRefundableTopUp()) ranked.append({ranked.size(), invoice});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        const auto first = a.second.at();
        const auto second = b.second.at();
        // Exactly one of the two has a date, and that one goes first.
        if (first.has_value() != second.has_value()) return first.has_value();
        // Past the check above both dates are present or both are missing, so testing the first is
        // enough before reading the second.
        if (first && *first != *second) return *first > *second;
        // Positions are unique, so two different entries never compare as equal and the result is
        // fixed even though std::sort is not stable.
        return a.first < b.first;
    });
    QList<ApiInvoice> out;
    for (auto& entry : ranked) out.append(std::move(entry.second));
    return out;
}

// A given subject wins, cut to 200 characters. Otherwise the first line of the message that is not
// blank is used: whole up to 80 characters, and from 81 on as its first 77 plus three dots, 80
// again. When both are blank the result is empty.
QString subjectFor(const QString& givenSubject, const QString& message) {
    constexpr qsizetype subjectLimit = 200;
    constexpr qsizetype lineLimit = 80;
    constexpr qsizetype lineKept = 77;
    const QString given = givenSubject.trimmed();
    if (!given.isEmpty()) return firstCharacters(given, subjectLimit);
    for (const QString& raw : message.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (characterCount(line) <= lineLimit) return line;
        // Spaces left at the cut are dropped so that the dots follow a word directly, which can
        // make the result shorter than 80. The line was trimmed and starts with a visible
        // character, so the loop ends before the text is used up.
        QString cut = firstCharacters(line, lineKept);
        while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
        return cut + QStringLiteral("...");
    }
    return QString();
}

// The first matching case decides, and a refusal that matches none shows the error's own message.
// Refusals about an unknown phone or invoice are handled by send() before it comes here.
QString newTicketSendFailure(const ApiException& error) {
    if (error.isRateLimited()) return QStringLiteral("Wait a moment before sending another one.");
    if (error.isUnsupportedAttachment())
        return QStringLiteral("That image is in a format we cannot take. Choose a PNG or JPEG.");
    if (error.isAttachmentTooLarge())
        return error.attachmentTooManyBytes() ? QStringLiteral("That image is over 8 MB. Pick a smaller one.")
                                     : QStringLiteral("That image is too big to process. Pick a smaller one.");
    if (error.isRouteMissing()) return QStringLiteral("This server does not take support conversations yet.");
    return error.message();
}

// ---- The consent line

// What goes with a ticket besides the message, told on request.
class NewTicketSheet::ConsentLine final : public QWidget {
public:
    // The paragraph starts without text; the sheet's first refresh() fills it through setAbout().
    explicit ConsentLine(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ticketConsentParagraphGap);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(new AppIcon(AppIcons::shield, ticketConsentIconSize, &AppColors::textMuted), 0, Qt::AlignVCenter);
        line->addSpacing(ticketConsentIconGap);
        line->addWidget(new StyledText(QStringLiteral("A few app details go with it, to help support."),
                                       [] { return AppText::footnote().withColor(&AppColors::textMuted); }),
                        1, Qt::AlignVCenter);
        toggle_ = new AppTextButton(QStringLiteral("What's sent"), [this] { setOpen(!open_); });
        toggle_->setTextStyle(AppText::footnote());
        line->addWidget(toggle_, 0, Qt::AlignVCenter);
        column->addLayout(line);
        paragraph_ = new StyledText({}, [] { return AppText::footnote().withColor(&AppColors::textSecondary); }, true);
        // An explicit hide survives the parent being shown, so the paragraph stays folded until
        // setOpen() makes it visible.
        paragraph_->hide();
        column->addWidget(paragraph_);
    }
    void setAbout(const std::optional<QString>& about) {
        // Set whether or not the paragraph is open, so that unfolding it shows the current
        // subject. With "invoice A17" it reads "along with what state invoice A17 is in"; with
        // none that clause is left out.
        paragraph_->setText(QStringLiteral("We attach your app version, your most recent invoice and the kinds of your "
                                           "last few notifications") +
                            (about ? QStringLiteral(", along with what state ") + *about + QStringLiteral(" is in")
                                   : QString()) +
                            QStringLiteral(". You will see all of it under Details in the conversation."));
    }

private:
    void setOpen(bool open) {
        open_ = open;
        toggle_->setLabel(open ? QStringLiteral("Hide") : QStringLiteral("What's sent"));
        paragraph_->setVisible(open);
    }

    AppTextButton* toggle_;
    StyledText* paragraph_;
    bool open_ = false;
};

// ---- The sheet

NewTicketSheet::NewTicketSheet(AppState& state, NewTicketPrefill prefill, QWidget* parent)
    : QWidget(parent), state_(state), subject_(std::move(prefill.subject)), category_(prefill.category),
      attachment_(std::move(prefill.attachment)),
      attachmentNote_(prefill.attachmentNote.isEmpty() ? defaultNote : std::move(prefill.attachmentNote)),
      givenDeviceId_(prefill.deviceId), deviceId_(std::move(prefill.deviceId)), invoiceId_(std::move(prefill.invoiceId)),
      sending_(ticketAreaName, {.busyAfterSuccess = true}) {
    // Built before the sheet is placed in the window, where no scope is above it yet.
    // The name of the phone it is about, or that the phone left; the invoices are its own read.
    connect(&state_, &AppState::changedIn, this, [this](const StateChange& change) {
        // The id is read when a change arrives, not when connecting, so after another pick the
        // filter follows the phone now chosen.
        if (change.touches(StatePart::session | StatePart::phones, deviceId_)) refresh();
    });

    // Created without a parent; it gets one when it is wrapped in the scroll area and the sheet at
    // the end of the constructor.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = new StyledText({}, [] { return AppText::headingSm(); }, true, column);
    layout->addWidget(title_);
    layout->addSpacing(ticketTitleGap);
    about_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, column);
    layout->addWidget(about_);
    layout->addSpacing(ticketAboutGap);

    AppTextField::Options field;
    field.hint = QStringLiteral("What happened?");
    field.autofocus = true;
    // An error from an earlier attempt goes as soon as the user edits the message.
    field.onChanged = [this](const QString&) { clearError(); };
    field.minLines = ticketMessageMinLines;
    field.maxLines = ticketMessageMaxLines;
    field.maxRunes = messageLimit;
    message_ = new AppTextField(std::move(field), column);
    message_->setText(prefill.firstLine);
    // The user writes below a pre-filled line, not above it.
    if (auto* editor = qobject_cast<QPlainTextEdit*>(message_->editor())) editor->moveCursor(QTextCursor::End);
    layout->addWidget(message_);
    layout->addSpacing(ticketChipsGap);
    chips_ = new WrapRow(ticketChipSpacing, column);
    layout->addWidget(chips_);

    // A widget rather than layout spacing, so that the gap can be hidden together with the
    // preview. The gap beside the attach button is one for the same reason.
    previewGap_ = new QWidget(column);
    previewGap_->setFixedHeight(ticketPreviewGap);
    layout->addWidget(previewGap_);
    preview_ = new AttachmentPicker(std::nullopt, {}, [this](QWidget* context) { pickImage(context); },
                                    [this] {
                                        attachment_.reset();
                                        refreshAttachment();
                                    },
                                    column);
    layout->addWidget(preview_);

    layout->addSpacing(ticketActionsGap);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    attach_ = new AppIconButton(AppIcons::plus, {}, QStringLiteral("Attach"), ticketActionHeight, ticketAttachIconSize, {}, column);
    attach_->setTapAction([this] { pickImage(attach_); });
    actions->addWidget(attach_);
    attachGap_ = new QWidget(column);
    attachGap_->setFixedWidth(ticketAttachGap);
    actions->addWidget(attachGap_);
    send_ = new PrimaryButton(QStringLiteral("Send"), [this] { send(); }, column);
    send_->setLeadingIcon(&AppIcons::send);
    send_->setButtonHeight(ticketActionHeight);
    actions->addWidget(send_, 1);
    layout->addLayout(actions);

    layout->addSpacing(ticketConsentGap);
    consent_ = new ConsentLine(column);
    layout->addWidget(consent_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(new FitScroll(column), AppSheet::defaultPadding(), this));
    setAccessibleName(QStringLiteral("New conversation"));
    // Has to come after all the widgets are built: both calls write to them without null checks.
    refresh();
    refreshAttachment();
    AppScope::onFirstShow(this, [this] {
        afterNextFrame(this, [this] {
            // The route takes the focus for itself once its content is shown: the message takes it back.
            if (!isAncestorOf(QApplication::focusWidget())) message_->editor()->setFocus(Qt::OtherFocusReason);
            // Opened on a billing or refund category, the sheet loads the invoices right away, so
            // that a prefilled id can be replaced by the invoice's label. Otherwise the load waits
            // for applyCategory() or pickInvoice().
            if (aboutInvoice(category_)) withInvoices({});
        });
    });
}

NewTicketSheet::~NewTicketSheet() = default;

// True only while the phone given on opening is still the chosen one and still in the state. If it
// leaves the account, or a refusal clears the id, this turns false and the phone chip opens its
// picker again.
bool NewTicketSheet::phoneFixed() const {
    return !givenDeviceId_.isEmpty() && deviceId_ == givenDeviceId_ && phone() != nullptr;
}

QString NewTicketSheet::messageText() const { return message_->text(); }
QString NewTicketSheet::title() const { return title_->text(); }
QString NewTicketSheet::aboutLine() const { return about_->text(); }

// Looked up on each call instead of being kept, so a phone that has left the account reads as null
// at the next refresh.
const RozorOdive* NewTicketSheet::phone() const {
    if (deviceId_.isEmpty()) return nullptr;
    return state_.phones().deviceOrNull(deviceId_);
}

// Gives nothing both before the list is loaded and when the list lacks the id. Callers that need
// to tell this from no choice at all look at invoiceId_ themselves.
std::optional<ApiInvoice> NewTicketSheet::invoice() const {
    if (invoiceId_.isEmpty() || !invoices_) return std::nullopt;
    for (const ApiInvoice& invoice : *invoices_)
        if (invoice.id() == invoiceId_) return invoice;
    return std::nullopt;
}

// Names what the ticket is about, or nothing, which switches the sheet to its general wording. A
// billing ticket with id A17 gives "invoice A17" until the list holds that invoice, then the
// invoice's own label.
std::optional<QString> NewTicketSheet::aboutText() const {
    if (aboutPhone(category_)) {
        if (const RozorOdive* device = phone()) return device->name;
        return std::nullopt;
    }
    if (aboutInvoice(category_) && !invoiceId_.isEmpty()) {
        if (const auto loaded = invoice()) return invoiceLabel(*loaded);
        return category_ == SupportCategory::refund ? QStringLiteral("a wallet top-up")
                                                    : QStringLiteral("invoice ") + invoiceId_;
    }
    return std::nullopt;
}

// Needed after any change to the category, priority, phone, invoice, loaded list or sending state,
// since the widgets do not follow these fields by themselves. The attachment and the error are
// drawn separately.
void NewTicketSheet::refresh() {
    const std::optional<QString> about = aboutText();
    title_->setText(about ? QStringLiteral("Report a problem") : QStringLiteral("Message us"));
    about_->setText(about ? QStringLiteral("About ") + *about + QStringLiteral(". A person reads this.")
                          : QStringLiteral("A person reads this. Tell us what happened and we will answer here."));
    consent_->setAbout(about);
    send_->setLabel(sending_.busy() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    send_->setEnabled(!sending_.busy());
    refreshChips();
}

// Existing chips are updated in place and only missing ones are created. The order of the chip()
// calls is the order in the row: category, then phone or invoice, then priority.
void NewTicketSheet::refreshChips() {
    QList<QWidget*> views;
    const auto chip = [&](PickChip*& slot, const QString& label, PressScale::Action action, const IconSpec* icon,
                          bool warning) {
        // The icon counts only when the chip is created; set() renews the label, action and
        // warning. Each slot must therefore be given the same icon every time.
        if (!slot) slot = new PickChip(label, std::move(action), icon, warning, chips_);
        else slot->set(label, std::move(action), warning);
        views << slot;
    };
    chip(categoryChip_, category_.label(), [this] { pickCategory(); }, nullptr, false);

    if (aboutPhone(category_)) {
        const RozorOdive* device = phone();
        // Left empty while the phone is fixed, so a sheet opened for one phone shows its name
        // without offering another.
        PressScale::Action open;
        if (!phoneFixed()) open = [this] { pickDevice(); };
        chip(phoneChip_, device ? device->name : QStringLiteral("Choose a phone"), std::move(open), &AppIcons::phone, false);
    } else if (phoneChip_) {
        // Without this the slot would point at a deleted chip, and the next switch to a phone
        // category would call set() on it.
        phoneChip_ = nullptr;   // WrapRow deletes views it is not given again
    }

    if (aboutInvoice(category_)) {
        const bool refund = category_ == SupportCategory::refund;
        QString label;
        // Three cases: the invoice is in the list and shows its label; nothing is chosen and the
        // chip asks for a choice; or there is an id the list does not hold, shown as "Invoice A17"
        // or, for a refund, without the id.
        if (const auto loaded = invoice()) label = invoiceLabel(*loaded);
        else if (invoiceId_.isEmpty()) label = refund ? QStringLiteral("Choose a top-up") : QStringLiteral("Choose a charge");
        else label = refund ? QStringLiteral("This wallet top-up") : QStringLiteral("Invoice ") + invoiceId_;
        // The warning look has the same condition as the refusal in send(): a refund without a
        // top-up.
        chip(invoiceChip_, label, [this] { pickInvoice(); }, &AppIcons::document,
             refund && invoiceId_.isEmpty());
    } else if (invoiceChip_) {
        invoiceChip_ = nullptr;
    }

    chip(severityChip_,
         severity_ == SupportSeverity::normal ? QStringLiteral("Normal priority")
                                              : severity_.label() + QStringLiteral(" priority"),
         [this] { pickSeverity(); }, nullptr, false);
    chips_->setViews(views);   // the chips kept stay where they are; the row is laid out again
}

// The preview and the attach button exclude each other, so the ticket holds one image at most;
// choosing again replaces it.
void NewTicketSheet::refreshAttachment() {
    const bool attached = attachment_.has_value();
    previewGap_->setVisible(attached);
    preview_->setVisible(attached);
    preview_->setAttachment(attachment_, attachmentNote_);
    attach_->setVisible(!attached);
    attachGap_->setVisible(!attached);
}

// The error is kept here as well as in the field, so that clearError() knows whether there is one
// to remove.
void NewTicketSheet::setError(std::optional<QString> error) {
    error_ = std::move(error);
    message_->setError(error_);
}

void NewTicketSheet::clearError() {
    // Runs on each edit of the message, so the field is left alone when it shows no error.
    if (error_) setError(std::nullopt);
}

// Runs `then` at once when the list is in, otherwise after the load; `then` may be empty. A
// refused load arrives as an empty list and counts as loaded, so it is not repeated.
void NewTicketSheet::withInvoices(std::function<void()> then) {
    if (invoices_) {
        if (then) then();
        return;
    }
    // The load captures the state instead of the sheet, so it does not depend on the sheet still
    // existing while it runs.
    AppState* state = &state_;
    life_.start(invoicesLoad_.run([state] { return invoicesOrNone(*state); }), ticketAreaName,
                [this, then = std::move(then)](QList<ApiInvoice> loaded) {
                    // Callers that waited on the same load find the list in already.
                    if (!invoices_) {
                        // Stored before `then` is called, because pickInvoice() reads the list
                        // from this field.
                        invoices_ = std::move(loaded);
                        refresh();
                    }
                    if (then) then();
                });
}

void NewTicketSheet::pickCategory() {
    life_.start(pickTicketCategory(this, category_), ticketAreaName, [this](std::optional<SupportCategory> chosen) {
        if (chosen) applyCategory(*chosen);
    });
}

// The phone and invoice ids are kept when the new category does not use them, so switching back
// restores the choice; send() leaves out the one that does not apply.
void NewTicketSheet::applyCategory(SupportCategory category) {
    category_ = category;
    if (category_ == SupportCategory::refund)
        if (const auto loaded = invoice(); loaded && !loaded->isRefundableTopUp()) invoiceId_.clear();
    // The error may be about a missing top-up, which the new category might not need.
    clearError();
    refresh();
    if (aboutInvoice(category_)) withInvoices({});
}

void NewTicketSheet::pickSeverity() {
    life_.start(pickTicketSeverity(this, severity_), ticketAreaName, [this](std::optional<SupportSeverity> chosen) {
        if (!chosen) return;
        severity_ = *chosen;
        refresh();
    });
}

void NewTicketSheet::pickInvoice() {
    // The picker needs the list, so it opens only once that is in. The category is read at that
    // moment, not at the tap.
    withInvoices([this] {
        const bool refund = category_ == SupportCategory::refund;
        life_.start(pickTicketInvoice(this, choosableInvoices(invoices_.value_or(QList<ApiInvoice>()), category_), refund,
                                      invoiceId_),
                    ticketAreaName, [this](const std::optional<QString>& chosen) {
                        if (!chosen) return;
                        invoiceId_ = *chosen;
                        clearError();
                        refresh();
                    });
    });
}

void NewTicketSheet::pickDevice() {
    // Owned by the sheet too, so that it goes with it at the latest.
    const QPointer<SharedText> query(new SharedText(this));
    life_.start(pickTicketDevice(this, state_, deviceId_, query), ticketAreaName,
                [this, query](const std::optional<QString>& chosen) {
                    // Comes before the early return because a picker closed without a choice needs
                    // the cleanup too. If the sheet has already deleted the text, the QPointer is
                    // null and the delete does nothing.
                    Clock::current().singleShot(ticketSearchKeptAfterPicker, this, [query] { delete query.data(); });
                    if (!chosen) return;
                    deviceId_ = *chosen;
                    refresh();
                });
}

// `context` is the widget the choice was started from, either the attach button or one handed over
// by the preview.
void NewTicketSheet::pickImage(QWidget* context) {
    life_.start(chooseSupportAttachment(context), ticketAreaName, [this](AttachmentChoice choice) {
        // A refused image only shows its reason; an image attached earlier stays.
        if (choice.refusal) {
            setError(*choice.refusal);
            return;
        }
        // Neither a refusal nor an image means that nothing was chosen, so nothing changes.
        if (!choice.picked) return;
        attachment_ = std::move(choice.picked->bytes);
        attachmentNote_ = choice.picked->fileName;
        clearError();
        refreshAttachment();
    });
}

void NewTicketSheet::send() {
    // Checked here as well as through the disabled button, so that no second ticket starts while
    // one is on its way.
    if (sending_.busy()) return;
    const QString body = message_->text().trimmed();
    const QString subject = subjectFor(subject_, body);
    if (body.isEmpty()) {
        setError(ticketEmptyMessageError);
        return;
    }
    // Only a refund requires its invoice; a billing ticket may go out without one.
    if (category_ == SupportCategory::refund && invoiceId_.isEmpty()) {
        setError(ticketNoTopUpError);
        return;
    }
    setError(std::nullopt);

    // Everything is taken now: the chips stay live while sending, and the sheet may close
    // before the answer, yet the ticket the user sent still goes out as it stood.
    SupportArea& support = state_.support();
    const SupportCategory category = category_;
    const std::optional<QByteArray> attachment = attachment_;
    const QString attachmentNote = attachmentNote_;
    const SupportSeverity severity = severity_;
    // The field can still hold a phone chosen before the user switched to, say, billing. The id is
    // sent only when the category is about a phone.
    const std::optional<QString> deviceId =
        aboutPhone(category) && !deviceId_.isEmpty() ? std::optional(deviceId_) : std::nullopt;
    // Same rule as for the phone: an invoice left over from another category is not sent.
    const std::optional<QString> invoiceId =
        aboutInvoice(category) && !invoiceId_.isEmpty() ? std::optional(invoiceId_) : std::nullopt;
    // An empty subject (no text at all) falls back to the category's name.
    const QString sentSubject = subject.isEmpty() ? category.label() : subject;
    // Captures copies and the support area but not the sheet, since an attempt may start after the
    // sheet has closed. The category is a parameter because it is all that differs between the two
    // attempts.
    const auto open = [&support, attachment, attachmentNote, body, deviceId, invoiceId, severity,
                       sentSubject](SupportCategory as) {
        return support.openSupportTicket(attachment, attachmentNote, body, as, deviceId, invoiceId, severity, sentSubject);
    };
    sending_.start(
        [open, category]() -> QCoro::Task<SupportTicket> {
            // The second attempt stands after the try because C++ does not allow co_await in a
            // catch handler. Only an invalid category on a refund gets that far; every other
            // refusal is thrown on.
            try {
                co_return co_await open(category);
            } catch (const ApiException& error) {
                // A service without refunds takes it as a billing question.
                if (!error.isInvalidCategory() || category != SupportCategory::refund) throw;
            }
            // Keeps the invoice id and subject of the refund. This attempt has no catch of its
            // own, so its failure ends the whole task.
            co_return co_await open(SupportCategory::billing);
        },
        [this](const SupportTicket& ticket) {
            // The id passed here is the value showNewTicketSheet() waits for. Outside a modal
            // route there is nothing to close.
            if (ModalRoute* route = ModalRoute::of(this)) route->close(ticket.id);
        },
        [this](const ActionFailure& failure) {
            // Without a refusal there is no service error to put into words, so the failure's own
            // message is shown.
            if (!failure.refusal) {
                setError(failure.message);
            } else if (failure.refusal->isDeviceNotFound() || failure.refusal->isInvoiceNotFound()) {
                // The id the service does not know is cleared, so that it does not go out again
                // with the next attempt. For a phone, the chip returns to "Choose a phone" and
                // opens the picker, even if the phone was fixed before.
                if (failure.refusal->isDeviceNotFound()) deviceId_.clear();
                else invoiceId_.clear();
                setError(ticketNotAttachedError);
            } else {
                setError(newTicketSendFailure(*failure.refusal));
            }
            // Brings back the Send button and shows a chip whose id was cleared.
            refresh();
        });
    // Comes after the start so that the button and its label reflect the sending state.
    refresh();
}

QCoro::Task<std::optional<QString>> showNewTicketSheet(QWidget* context, SupportCategory category, QString deviceId,
                                                       QString subject, QString firstLine, QString invoiceId,
                                                       std::optional<QByteArray> attachment, QString attachmentNote) {
    // With no context there is no scope to read the state from and no place to show the sheet, so
    // the result is the same as for a sheet closed without sending.
    if (!context) co_return std::nullopt;
    // Read before the wait, so that `context` is not touched after the sheet closes, when it may
    // be gone.
    AppState* state = &AppScope::read(context);
    NewTicketPrefill prefill{category,  std::move(deviceId),   std::move(invoiceId),     std::move(subject),
                             std::move(firstLine), std::move(attachment), std::move(attachmentNote)};
    const QVariant closed = co_await showAppSheet(context, [state, prefill](QWidget* scope) {
        return new NewTicketSheet(*state, prefill, scope);
    });
    // Closing the sheet without opening a ticket leaves no value, or an empty one; both become no
    // result, so a returned id is never empty.
    if (!closed.isValid() || closed.toString().isEmpty()) co_return std::nullopt;
    co_return closed.toString();
}
