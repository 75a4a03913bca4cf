/*
 * Shows whom one phone is shared with and lets the owner invite, change, remind and remove people.
 * Two refreshes share the work: refreshPhone() follows the app state for the phone and its
 * outgoing ownership offer, while refreshList() redraws the people from the page's own loading,
 * error and share fields. load() fills those fields. Tapping a person opens a sheet that closes
 * with an action code, and options() sends that code on to the matching method. A successful
 * change of duration or removal edits the loaded shares in place and redraws, whereas a new
 * invitation loads the list again.
 */
#include "files/sharing_screen.h"

#include "api/api_exception.h"
#include "files/outgoing_transfer_card.h"
#include "files/share_devices_sheet.h"
#include "files/share_duration.h"
#include "models/rozor_odive.h"
#include "phones/leave_gone_phone.h"
#include "site.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/sharing_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/density.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/share_out.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_button.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/fit_scroll.h"
#include "widgets/help_link.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/side_panel.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString sharingArea = QStringLiteral("sharing");

constexpr QMargins pageMargins{20, 8, 20, 32};
constexpr qreal pageWidth = pageColumnWidth;
constexpr int sectionGap = 16;
constexpr int smallGap = 8;
constexpr QMargins infoPadding{14, 12, 14, 12};
constexpr qreal infoIcon = 18;
constexpr int infoIconGap = 10;
constexpr qreal spinnerSize = 22;
constexpr int spinnerPad = 24;
constexpr qreal pillAlpha = 0.14;
constexpr int pillPadX = 8;
constexpr int pillHeight = 20;
constexpr int sheetTitleGap = 4;
constexpr int sheetGroupGap = 14;

const QString helpPath = QStringLiteral("/kb/share-a-phone");
const QString infoText = QStringLiteral(
    "People you share with can open and use this phone: its screen, apps and files. Billing, root access, sharing and "
    "deleting stay with you.");
const QString unavailableText =
    QStringLiteral("Sharing isn't available on this server yet. Nothing else about the phone changes.");
const QString emptyText = QStringLiteral(
    "Not shared with anyone yet. Invite someone by email; if they have no Orvane Cloud account, the invite walks them "
    "through making one.");

// Good news carries the accent; a removal is told with the same icon but without it.
ToastOptions peopleToast(bool accent) {
    ToastOptions options;
    options.icon = &AppIcons::people;
    if (accent) options.accent = ColorRef(&AppColors::accent);
    return options;
}

// Serves both the sheet's action rows, which have an icon, and the page's list of people, which
// pass a null icon and a trailing pill instead.
SettingsRow* row(const QString& label, const IconSpec* icon, std::function<void()> tap, const QString& status = {},
                 std::optional<ColorRef> labelColor = std::nullopt, QWidget* trailing = nullptr) {
    SettingsRow::Options options;
    options.label = label;
    options.icon = icon;
    options.status = status;
    options.labelColor = labelColor;
    options.trailing = trailing;
    options.onTap = std::move(tap);
    auto* made = new SettingsRow(options);
    made->setMinimumHeight(Density::row);   // the sheet is as tall as its rows ask
    return made;
}

AppCard::Options litCard(QMargins padding) {
    AppCard::Options options;
    options.padding = padding;
    options.face = ColorRef(&AppColors::surface1);
    options.border = ColorRef(&AppColors::border);
    return options;
}

StyledText* note(const QString& text) {
    return new StyledText(text, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true);
}

// "Active" or "Invited" on a tint of its own colour.
class SharePill final : public QWidget {
public:
    explicit SharePill(bool active, QWidget* parent = nullptr)
        : QWidget(parent), active_(active), text_(active ? QStringLiteral("Active") : QStringLiteral("Invited")) {
        setAccessibleName(text_);
        const QFontMetrics metrics(AppText::badge().font());
        // Measured once, as the text never changes: a word 40 wide gives a pill of 40 + 2 * 8 = 56
        // by 20.
        setFixedSize(metrics.horizontalAdvance(text_) + 2 * pillPadX, pillHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An active share uses one colour for text and tint. An invited one takes a stronger grey
        // for the text than for the tint, so that the word stays readable.
        const QColor ink = active_ ? AppColors::online() : AppColors::textSecondary();
        const QColor tint = active_ ? AppColors::online() : AppColors::textMuted();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(tint, pillAlpha));
        const QRectF box(rect());
        // A radius of half the height, 10 for a height of 20, makes the ends full half circles.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        AppText::badge().withColor(ink).drawLine(painter, box, text_, Qt::AlignCenter);
    }

private:
    bool active_;
    QString text_;
};

// The options of one person; closes with a ShareAction as an int, or with nothing.
class ShareOptionsSheet final : public QWidget {
public:
    // The share is read only while the sheet is being built. The row callbacks capture just the
    // sheet, so the reference need not outlive the constructor.
    ShareOptionsSheet(const DeviceShare& share, QWidget* parent) : QWidget(parent) {
        const bool pending = share.status == ShareStatus::pending;
        setAccessibleName(share.who());
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new StyledText(share.who(), [] { return AppText::titleXs(); }, true));
        layout->addSpacing(sheetTitleGap);
        layout->addWidget(new StyledText(SharingScreen::statusLine(share),
                                         [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
        layout->addSpacing(sheetGroupGap);
        QList<QWidget*> rows;
        rows << row(QStringLiteral("Change how long"), &AppIcons::clock, [this] { finish(ShareAction::duration); });
        // Only an invitation not yet accepted has a link worth sending. A pending share therefore
        // shows four rows, an active one just the first and the last.
        if (pending) {
            rows << row(QStringLiteral("Send the link yourself"), &AppIcons::link, [this] { finish(ShareAction::link); },
                        QStringLiteral("Copy it, or share it from another app"));
            rows << row(QStringLiteral("Email the invite again"), &AppIcons::bell, [this] { finish(ShareAction::resend); });
        }
        rows << row(pending ? QStringLiteral("Cancel invite") : QStringLiteral("Remove access"), &AppIcons::trash,
                    [this] { finish(ShareAction::remove); }, QString(), ColorRef(&AppColors::error));
        layout->addWidget(new SettingsGroup(rows));
        layout->addStretch(1);   // spare height stays below the rows
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new AppSheet(new FitScroll(column), AppSheet::listPadding(), this));
        // Sized by its content's height for the sheet's width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

private:
    void finish(ShareAction action) {
        // The code travels as an int in a QVariant. Even 0 makes a valid variant, so the opener
        // can tell a choice from a dismissed sheet by validity alone. Without a route around the
        // sheet the tap does nothing.
        if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant(int(action)));
    }
};


}  // namespace

// ---- The page

SharingScreen::SharingScreen(const QString& deviceId, QWidget* parent) : QWidget(parent), deviceId_(deviceId) {
    setAccessibleName(QStringLiteral("Sharing"));
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(pageMargins);
    column->setSpacing(0);
    header_ = new ScreenHeader({.title = QStringLiteral("Sharing"),
                                .subtitle = {},
                                .onBack = SidePanel::back(this),
                                .trailing = nullptr,
                                .titleStyle = std::nullopt});
    column->addWidget(header_);
    column->addSpacing(smallGap);
    column->addWidget(new HelpLink(QStringLiteral("How sharing works"), Site::webBase() + helpPath), 0, Qt::AlignLeft);
    column->addSpacing(sectionGap);
    // Stays empty until refreshPhone() finds an outgoing offer; the gap below the card belongs to
    // the card's own box, so an empty slot takes no room.
    offerSlot_ = new QVBoxLayout;
    offerSlot_->setSpacing(0);
    column->addLayout(offerSlot_);

    auto* info = new QWidget;
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(infoIconGap);
    infoRow->addWidget(new AppIcon(AppIcons::people, infoIcon, &AppColors::accent), 0, Qt::AlignTop);
    infoRow->addWidget(note(infoText), 1);
    column->addWidget(new AppCard(info, litCard(infoPadding)));
    column->addSpacing(sectionGap);

    share_ = new PrimaryButton(QStringLiteral("Share with someone"), [this] { invite(); });
    share_->setLeadingIcon(&AppIcons::plus);
    column->addWidget(share_);
    expired_ = new StyledText(QStringLiteral("Renew this phone to share it."),
                              [] { return AppText::bodySm().withColor(&AppColors::error); }, true);
    expired_->hide();
    column->addSpacing(smallGap);
    column->addWidget(expired_);
    column->addSpacing(sectionGap);

    count_ = new StyledText(QString(), [] {
        AppTextStyle style = AppText::label().withColor(&AppColors::textSecondary);
        style.tabular = true;
        return style;
    });
    count_->setObjectName(QStringLiteral("people-count"));
    column->addWidget(new SectionLabel(QStringLiteral("People"), count_, QMargins()));
    column->addSpacing(smallGap);
    listSlot_ = new QVBoxLayout;
    listSlot_->setSpacing(0);
    column->addLayout(listSlot_);
    // Keeps the content at the top when the page is taller than its list.
    column->addStretch(1);

    auto* scroll = scrollingColumn(pageWidth, body_, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // refreshList() reads only the page's own fields and can run in the constructor.
    // refreshPhone() and load() need AppScope, so they wait for the first show.
    refreshList();
    AppScope::onFirstShow(this, [this] {
        // A change in any of these three parts of the state runs refreshPhone() again. The people
        // are not reloaded by it; that is left to load().
        AppScope::of(this, StatePart::session | StatePart::phones | StatePart::sharing, [this] { refreshPhone(); });
        refreshPhone();
        load();
    });
}

void SharingScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

QString SharingScreen::statusLine(const DeviceShare& share) {
    // A share left over from an ownership transfer reads "Previous owner · status · until", any
    // other just "status · until". The list and the options sheet both use this line.
    const QString previous = share.fromTransfer ? QStringLiteral("Previous owner · ") : QString();
    return previous + share.status.label() + QStringLiteral(" · ") + shareUntil(share.expiresAt);
}

QList<DeviceShare> SharingScreen::listed(const QList<DeviceShare>& shares) {
    static const QDateTime yearZero(QDate(0, 1, 1), QTime(0, 0), Qt::UTC);
    // Shares in any other state are dropped here, so they neither get a row nor add to the number
    // beside "People".
    QList<DeviceShare> open;
    for (const DeviceShare& share : shares)
        if (share.status == ShareStatus::pending || share.status == ShareStatus::active) open << share;
    // Active shares come before pending ones, whatever their age, and within each group the newest
    // is first. std::sort does not keep the order of equals, so the id settles equal times and a
    // reload cannot shuffle the rows.
    std::sort(open.begin(), open.end(), [](const DeviceShare& a, const DeviceShare& b) {
        const bool aActive = a.status == ShareStatus::active;
        if (aActive != (b.status == ShareStatus::active)) return aActive;
        const QDateTime first = a.createdAt.value_or(yearZero);
        const QDateTime second = b.createdAt.value_or(yearZero);
        return first != second ? first > second : a.id < b.id;
    });
    return open;
}

void SharingScreen::refreshPhone() {
    AppState& state = AppScope::read(this);
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    // A phone missing from the state hides the content at once, before the page is left, so that
    // nothing below works with a null phone.
    body_->setVisible(phone != nullptr);
    if (!phone) {
        leaveGonePhone(this, state, deviceId_);
        return;
    }
    header_->setSubtitle(phone->name);
    const std::optional<OwnershipTransfer> offer = state.sharing().outgoingOffer(deviceId_);
    // This runs on every state change, so an unchanged offer keeps its card. The box is rebuilt
    // only for a different offer, and taken away when there is none.
    if (!offer || !offerCard_ || offerCard_->offer() != *offer) {
        // The card and the gap below it go as one, so no gap is left behind or piles up.
        if (offerBox_) {
            // deleteLater() waits for the event loop; hiding frees the space straight away. The
            // card is a child of the box, so both pointers have to be cleared together.
            offerBox_->hide();
            offerBox_->deleteLater();
            offerBox_ = nullptr;
            offerCard_ = nullptr;
        }
        if (offer) {
            offerBox_ = new QWidget;
            auto* box = new QVBoxLayout(offerBox_);
            box->setContentsMargins(0, 0, 0, sectionGap);
            box->setSpacing(0);
            offerCard_ = new OutgoingTransferCard(*offer);
            box->addWidget(offerCard_);
            offerSlot_->addWidget(offerBox_);
            // A widget added to a page already on screen does not appear at once by itself.
            offerBox_->show();
        }
    }
    const bool expired = phone->status == DeviceStatus::expired;
    // Two separate conditions: a server without sharing hides the button, while an expired phone
    // leaves it visible but disabled, with the line below saying why.
    share_->setVisible(!unavailable_);
    share_->setEnabled(!expired);
    expired_->setVisible(expired);
}

void SharingScreen::refreshList() {
    // Blank while loading, so that no number is shown that may be about to change; with no shares
    // held it reads 0.
    count_->setText(loading_ ? QString() : QString::number(shares_ ? shares_->size() : 0));
    if (list_) {
        list_->hide();
        // The tap on "Try again" reaches this through load(), and that button sits inside the old
        // list. Deleting it directly would destroy the button in the middle of its own callback.
        list_->deleteLater();
    }
    QWidget* shown = nullptr;
    // The order decides what wins: no sharing on the server beats everything, a running load beats
    // an old error, and an error beats the shares still held from before.
    if (unavailable_) {
        shown = note(unavailableText);
    } else if (loading_) {
        shown = new QWidget;
        auto* row = new QHBoxLayout(shown);
        row->setContentsMargins(0, spinnerPad, 0, spinnerPad);
        row->addWidget(new Spinner(spinnerSize), 0, Qt::AlignCenter);
        shown->setAccessibleName(QStringLiteral("Loading people"));
    } else if (error_) {
        shown = new QWidget;
        auto* column = new QVBoxLayout(shown);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(smallGap);
        column->addWidget(note(*error_));
        column->addWidget(new AppTextButton(QStringLiteral("Try again"), [this] { load(); }),
                          0, Qt::AlignLeft);
    } else if (!shares_ || shares_->isEmpty()) {
        shown = note(emptyText);
    } else {
        QList<QWidget*> rows;
        for (const DeviceShare& share : *shares_) {
            // Each row keeps its own copy of the share, because a later load replaces the list
            // that this reference points into.
            rows << row(share.who(), nullptr, [this, share] { options(share); },
                        statusLine(share), std::nullopt, new SharePill(share.status == ShareStatus::active));
        }
        shown = new SettingsGroup(rows);
    }
    list_ = shown;
    listSlot_->addWidget(shown);
    shown->show();
    // Repeated from refreshPhone(), since a load can change unavailable_ without any change in the
    // app state.
    share_->setVisible(!unavailable_);
}

// ---- Loading and acting

void SharingScreen::load() {
    loading_ = true;
    // An error left standing would still be drawn instead of the people after the next load
    // succeeds, because refreshList() checks it first.
    error_.reset();
    refreshList();
    loadAction_.start([this] { return AppScope::read(this).sharing().loadShares(deviceId_); },
                      [this](const std::optional<QList<DeviceShare>>& answer) {
                          loading_ = false;
                          // No list at all is an answer, not a failure: the server has no sharing.
                          // An empty list, by contrast, means that nobody has been invited yet.
                          if (!answer) {
                              unavailable_ = true;
                              shares_ = QList<DeviceShare>();
                          } else {
                              shares_ = listed(*answer);
                          }
                          refreshList();
                      },
                      [this](const ActionFailure& failure) {
                          loading_ = false;
                          // shares_ is left alone; the message takes the place of the rows, with a
                          // button that loads again.
                          error_ = failure.message;
                          refreshList();
                      });
}

void SharingScreen::invite() {
    life_.start(showShareDeviceSheet(this, deviceId_), sharingArea, [this](const std::optional<DeviceShare>& sent) {
        // The new share is not inserted by hand: loading again brings it in with the filter and
        // order of listed(). A sheet closed without sending leaves the page as it is.
        if (sent) load();
    });
}

void SharingScreen::options(const DeviceShare& share) {
    // The share is captured by value at each step, since the sheet stays open for as long as the
    // user likes and the list may be rebuilt meanwhile.
    life_.start(showAppSheet(this, [share](QWidget* scope) { return new ShareOptionsSheet(share, scope); }), sharingArea,
                [this, share](const QVariant& chosen) {
                    if (!chosen.isValid()) return;
                    // Looked up only after the sheet has closed, because the phone may have been
                    // renamed or have gone by then. The name is copied, so no pointer into the
                    // state is kept.
                    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
                    const QString name = phone ? phone->name : QStringLiteral("this phone");
                    switch (ShareAction(chosen.toInt())) {
                    case ShareAction::duration: changeDuration(share); break;
                    // Runs detached rather than on life_, as the coroutine watches for the page's
                    // end itself and takes the name and link by value.
                    case ShareAction::link: detach(sendInviteLink(this, name, share.inviteUrl), sharingArea); break;
                    case ShareAction::resend: resend(share); break;
                    case ShareAction::remove: remove(share, name); break;
                    }
                });
}

void SharingScreen::changeDuration(const DeviceShare& share) {
    life_.start(pickShareDuration(this), sharingArea, [this, share](const std::optional<ShareDuration>& choice) {
        if (!choice) return;
        // The clock is read when the choice is made, so a duration counts from that moment and not
        // from when the options were opened.
        const auto [end, days] = choice->requestAt(Clock::current().now());
        action_.start([this, id = share.id, end, days] { return AppScope::read(this).sharing().updateShare(deviceId_, id, end, days); },
                      [this, id = share.id, choice = *choice](const DeviceShare& changed) {
                          // The list may have been loaded again since the request went out, so the
                          // share is found by its id; if it is no longer there, nothing is edited.
                          // Only the status and the end are taken from the answer.
                          if (shares_) {
                              for (DeviceShare& listedShare : *shares_) {
                                  if (listedShare.id != id) continue;
                                  listedShare.status = changed.status;
                                  listedShare.expiresAt = changed.expiresAt;
                              }
                          }
                          refreshList();
                          // No end, a fixed end and a length of time each need their own sentence.
                          // If the label of a length were "30 days", it would read "Shared for 30
                          // days from now".
                          const QString message = choice.endless() ? QStringLiteral("Shared with no end date")
                                                  : choice.end     ? QStringLiteral("Shared ") + choice.label.toLower()
                                                                   : QStringLiteral("Shared for ") + choice.label + QStringLiteral(" from now");
                          Toast::show(this, message, peopleToast(true));
                      },
                      [this](const ActionFailure& failure) { fail(failure); });
    });
}

void SharingScreen::resend(const DeviceShare& share) {
    // Nothing shown in the list depends on a repeated email, so success only toasts. Id and name
    // are copied, as the share itself may be gone when the answer arrives.
    action_.start([this, id = share.id] { return AppScope::read(this).sharing().resendShareInvite(deviceId_, id); },
                  [this, who = share.who()] { Toast::show(this, QStringLiteral("Invite sent again to ") + who, peopleToast(true)); },
                  [this](const ActionFailure& failure) {
                      // The refusal can be absent, so it is tested before it is asked. Being too
                      // early gets its own wording with a hint when to retry; the rest goes to
                      // fail().
                      if (failure.refusal && failure.refusal->isCodeRecentlySent())
                          Toast::show(this, QStringLiteral("An invite went out a moment ago. Try again in a minute"), ToastOptions::warning());
                      else
                          fail(failure);
                  });
}

void SharingScreen::remove(const DeviceShare& share, const QString& phoneName) {
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::people;
    // What is lost depends on the state: an active person may be using the phone at this moment,
    // while a pending one only holds an invitation.
    const QString message = share.status == ShareStatus::active
                                ? QStringLiteral("They lose access to ") + phoneName +
                                      QStringLiteral(" right away. If they are using it now, their screen closes. Nothing "
                                                     "on the phone changes.")
                                : QStringLiteral("The invite stops working. You can invite them again any time.");
    // The sheet's texts are held by the task that shows it, not by this frame.
    auto ask = [](QWidget* over, QString confirm, QString message, QString title, ConfirmationOptions options) -> QCoro::Task<bool> {
        // Parameters taken by value are copied into the coroutine's frame and live until the sheet
        // closes. The lambda captures nothing, because a capture would belong to the lambda
        // object, which ends with remove().
        co_return co_await showConfirmationSheet(over, confirm, message, title, options);
    };
    life_.start(ask(this, QStringLiteral("Remove access"), message, QStringLiteral("Remove ") + share.who() + u'?', options),
                sharingArea, [this, share](bool confirmed) {
                    if (!confirmed) return;
                    action_.start([this, id = share.id] { return AppScope::read(this).sharing().revokeShare(deviceId_, id); },
                                  [this, id = share.id, who = share.who()] {
                                      // Matched by id, so a list loaded again in the meantime is
                                      // handled as well, and a share already gone from it changes
                                      // nothing.
                                      if (shares_) shares_->removeIf([&](const DeviceShare& listedShare) { return listedShare.id == id; });
                                      refreshList();
                                      Toast::show(this, who + QStringLiteral(" no longer has access"), peopleToast(false));
                                  },
                                  [this](const ActionFailure& failure) { fail(failure); });
                });
}

// Only the service's refusal is told; anything else is the log's.
void SharingScreen::fail(const ActionFailure& failure) {
    // load() does not come through here; its failure stands in the list's place on the page.
    if (failure.refusal) Toast::show(this, failure.message, ToastOptions::warning());
}

// ---- The invite link

QCoro::Task<> sendInviteLink(QWidget* context, QString name, std::optional<QString> url) {
    // Taken before the first suspension, since the widget may be deleted while the system's share
    // dialog is open.
    const QPointer<QWidget> view(context);
    ToastOptions linkToast;
    linkToast.icon = &AppIcons::link;
    // A missing and an empty link are treated alike: there is nothing to share, so the user is
    // pointed to the email.
    if (!url || url->isEmpty()) {
        Toast::show(context, QStringLiteral("The link is in the invite email"), linkToast);
        co_return;
    }
    const QString text = QStringLiteral("I shared my cloud phone \"") + name +
                         QStringLiteral("\" with you on Orvane Cloud. Open this link to use it: ") + *url;
    // True means the text was handed over and the work is done; otherwise the clipboard steps in.
    if (co_await ShareOut::text(text)) co_return;
    // With the page gone, the clipboard is left alone, as no toast could tell the user that it was
    // overwritten.
    if (!view) co_return;
    // Only the bare link is copied, without the sentence around it, so it can be pasted straight
    // into a browser.
    QGuiApplication::clipboard()->setText(*url);
    if (view) Toast::show(view, QStringLiteral("Link copied"), linkToast);
}
