#include "account/delete_account_screen.h"

#include "account/account_page.h"
#include "account/security_sheets.h"
#include "api/api_exception.h"
#include "platform/launcher.h"
#include "signin/entry_screen.h"
#include "site.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/fmt.h"
#include "widgets/bare_layout.h"
#include "widgets/confirmation_sheet.h"
#include "widgets/destructive_button.h"
#include "widgets/fact_line.h"
#include "widgets/navigator.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int deletionHeaderGap = 12;
constexpr int deletionHeadingGap = 20;
constexpr int deletionLineGap = 10;
constexpr int deletionButtonGap = 22;
constexpr int deletionNoteGap = 12;

const QString deletionArea = QStringLiteral("delete account");

StyledText* deletionHeading(const QString& text, ColorRef color) {
    return new StyledText(text, [color] { return AppText::headingXs().withColor(color); });
}

}  // namespace

DeleteAccountScreen::DeleteAccountScreen(QWidget* parent)
    : QWidget(parent), deleteAction_(deletionArea, {.quietWhenDisposed = true}) {
    setAccessibleName(QStringLiteral("Delete account"));
    auto* page = new AccountPageColumn(this);
    QVBoxLayout* column = page->column();
    // Always a page of its own, so always with its way back.
    header_ = new AccountPageHeader(QStringLiteral("Delete account"), false);
    column->addWidget(header_);
    column->addSpacing(deletionHeaderGap);
    column->addWidget(new StyledText(QStringLiteral("Deleting happens straight away and cannot be undone. There is no waiting period, "
                                                    "and nothing is held back for you to recover afterwards."),
                                     [] { return AppText::bodySm(); }, true));
    column->addSpacing(deletionHeadingGap);
    column->addWidget(deletionHeading(QStringLiteral("What goes"), &AppColors::error));
    column->addSpacing(deletionLineGap);
    auto* goes = new QWidget;
    QVBoxLayout* list = bareColumn(goes);
    list->setSpacing(deletionLineGap);
    for (int i = 0; i < goesLines; ++i) {
        goes_ << new FactLine(QString(), AppIcons::exclaim, &AppColors::error);
        list->addWidget(goes_.last());
    }
    column->addWidget(goes);
    column->addSpacing(deletionHeadingGap);
    column->addWidget(deletionHeading(QStringLiteral("What stays"), &AppColors::textPrimary));
    for (const QString& line :
         {QStringLiteral("Invoices and the balance ledger, because tax law requires them. They point at an account with no name and no "
                         "address on it."),
          QStringLiteral("Support tickets you have opened."),
          QStringLiteral("Your email address is released, so you can sign up again with it whenever you like.")}) {
        column->addSpacing(deletionLineGap);
        column->addWidget(new FactLine(line, AppIcons::check, &AppColors::textSecondary));
    }
    column->addSpacing(deletionHeadingGap);
    SettingsRow::Options covers;
    covers.label = QStringLiteral("What deletion covers");
    covers.status = QStringLiteral("The full account on the website");
    covers.icon = &AppIcons::link;
    covers.chevron = true;
    covers.link = true;
    covers.onTap = [this] { openHelp(); };
    column->addWidget(new SettingsGroup({new SettingsRow(covers)}));
    column->addSpacing(deletionButtonGap);
    delete_ = new DestructiveButton(QStringLiteral("Delete my account"), [this] {
        if (!deleting_) confirm();
    }, false);
    column->addWidget(delete_);
    column->addSpacing(deletionNoteGap);
    column->addWidget(new StyledText(QStringLiteral("If you only want to stop paying, cancel the subscription on a phone instead. The "
                                                    "account stays yours, and the phone keeps its data for as long as the time bought "
                                                    "on it has earned."),
                                     [] { return AppText::footnote().withColor(&AppColors::textMuted); }, true));
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::accounts | StatePart::phones | StatePart::wallet, [this] { refresh(); });
        refresh();
    });
}

DeleteAccountScreen::~DeleteAccountScreen() = default;

QString DeleteAccountScreen::phonesLine(int phones) {
    if (phones <= 0) return QStringLiteral("Any cloud phone on the account is torn down and its storage erased, with no copy kept.");
    if (phones == 1) {
        return QStringLiteral("Your cloud phone is torn down and its storage erased. No copy is kept, unlike a subscription that simply "
                              "runs out.");
    }
    return QStringLiteral("All %1 of your cloud phones are torn down and their storage erased. No copy is kept, unlike a subscription "
                          "that simply runs out.")
        .arg(phones);
}

QString DeleteAccountScreen::balanceLine(qint64 cents) {
    if (cents <= 0) return QStringLiteral("Any balance on the account is zeroed and cannot be paid out.");
    return QStringLiteral("Your %1 balance is zeroed. It cannot be paid out, so spend it first if you want it.")
        .arg(Fmt::price(double(cents) / 100.0));
}

QString DeleteAccountScreen::deletedToast(int erasing) {
    if (erasing <= 0) return QStringLiteral("Your account has been deleted");
    if (erasing == 1) return QStringLiteral("Account deleted. Your cloud phone is being erased");
    return QStringLiteral("Account deleted. %1 cloud phones are being erased").arg(erasing);
}

void DeleteAccountScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

bool DeleteAccountScreen::stillShown() const { return Navigator::holds(this); }

void DeleteAccountScreen::refresh() {
    const AppState& state = AppScope::read(this);
    header_->setSubtitle(state.accounts().accountEmail());
    const int phones = int(state.phones().devices().size());
    const qint64 cents = state.wallet().walletCents().value_or(0);
    const QStringList lines{phonesLine(phones), QStringLiteral("Time you have already paid for is not refunded."), balanceLine(cents),
                            QStringLiteral("Every device signed in to this account is signed out, including this one.")};
    for (qsizetype i = 0; i < goes_.size() && i < lines.size(); ++i) goes_[i]->setText(lines[i]);
}

void DeleteAccountScreen::setDeleting(bool deleting) {
    deleting_ = deleting;
    delete_->setLabel(deleting ? QStringLiteral("Deleting…") : QStringLiteral("Delete my account"));
    delete_->setEnabled(!deleting);
}

void DeleteAccountScreen::openHelp() {
    const QString url = Site::kbArticle(QStringLiteral("account-deletion"));
    life_.start(Launcher::openInApp(url), deletionArea, [this, url](bool opened) {
        if (!opened && stillShown()) Toast::show(this, url, ToastOptions::warning());
    });
}

void DeleteAccountScreen::confirm() {
    const QPointer<AppState> state(&AppScope::read(this));
    const QString email = state->accounts().accountEmail();
    ConfirmationOptions options;
    options.destructive = true;
    options.icon = &AppIcons::trash;
    options.typeToConfirm = email;
    life_.start(showConfirmationSheet(this, QStringLiteral("Delete permanently"),
                                      QStringLiteral("Everything on %1 is erased immediately, and none of it can be brought back.").arg(email),
                                      QStringLiteral("Delete this account?"), options),
                deletionArea, [this, state](bool confirmed) {
                    if (!confirmed || !stillShown() || !state) return;
                    // The session ends with the deletion: the way to the entry screen is taken now.
                    const QPointer<Navigator> root(Navigator::rootOf(this));
                    if (state->accounts().hasPassword() || state->accounts().twoFactorEnabled()) checkIdentity(root, false);
                    else deleteNow(root);
                });
}

void DeleteAccountScreen::deleteNow(const QPointer<Navigator>& root) {
    setDeleting(true);
    deleteAction_.start([this] { return AppScope::read(this).accounts().deleteAccount(); },
                        [this, root](ApiAccountDeletion deleted) {
                            if (stillShown()) leave(root, deleted);
                        },
                        [this, root](const ActionFailure& failure) {
                            // Whatever else went wrong, the button must not stay at "Deleting…".
                            if (!failure.refusal) {
                                setDeleting(false);
                                return;
                            }
                            if (!stillShown()) return;
                            setDeleting(false);
                            if (failure.refusal->isTwofactorRequired()) checkIdentity(root, true);
                            else Toast::show(this, failure.message, ToastOptions::failure());
                        });
}

void DeleteAccountScreen::checkIdentity(const QPointer<Navigator>& root, bool afterRefusal) {
    life_.start(showConfirmIdentitySheet(this, afterRefusal), deletionArea, [this, root](std::optional<ApiAccountDeletion> deleted) {
        if (deleted && stillShown()) leave(root, *deleted);
    });
}

void DeleteAccountScreen::leave(const QPointer<Navigator>& root, const ApiAccountDeletion& deletion) {
    Toast::dismiss();
    if (!root) return;
    // The entry screen even with other accounts parked here: this one is gone.
    auto* entry = new EntryScreen(std::nullopt, true);
    root->replaceAll(entry);
    const QString message = deletedToast(deletion.devicesDeleting());
    const QPointer<Navigator> stack = root;
    afterWindowFrame(entry, [stack, message] {
        if (!stack) return;
        ToastOptions options;
        options.accent = ColorRef(&AppColors::textSecondary);
        Toast::show(stack, message, options);
    });
}
