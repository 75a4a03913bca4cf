/*
 * Edits one text of a phone, its name or its model, in a sheet that returns whether a new text was
 * saved. The first show fills the field; submitting it or pressing the button calls save, which
 * rejects a bad text, closes for an unchanged one or hands a new one to run. run starts the
 * request through saving_, then closes the route with true or shows the failure. error_ and
 * saving_ hold what is on display, and refresh copies them to the field and the button.
 */
#include "widgets/rename_device_sheet.h"

#include "api/api_exception.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/rune_limit.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString sheetArea = QStringLiteral("phones[rename]");
constexpr int fieldGap = 12;
constexpr int buttonGap = 16;
constexpr qreal buttonHeight = 52;
constexpr qreal buttonRadius = 16;

}  // namespace

// Only the two refusals with their own wording are picked out here; the rest show the message the
// exception carries.
QString deviceTextSaveError(const ApiException& error) {
    if (error.isInvalidName()) return QStringLiteral("That name won't work: 1 to 64 characters.");
    if (error.isUnsupportedField()) return QStringLiteral("This server can't change the model yet.");
    return error.message();
}

RenameDeviceSheet::RenameDeviceSheet(QString deviceId, bool model, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), model_(model), saving_(sheetArea, {.busyAfterSuccess = true}) {
    const QString title = model_ ? QStringLiteral("Model") : QStringLiteral("Device name");
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(fieldGap);
    AppTextField::Options options;
    options.hint = model_ ? QStringLiteral("Pixel 8") : QStringLiteral("My Cloud Phone");
    options.label = title;
    options.noFloatingLabel = true;
    options.autofocus = true;
    // The first edit after a rejected text removes the error; with none showing, typing costs no
    // refresh.
    options.onChanged = [this](const QString&) {
        if (!error_) return;
        error_.reset();
        refresh();
    };
    options.onSubmitted = [this](const QString&) { save(); };
    field_ = new AppTextField(options);
    field_->editor()->setInputMethodHints(Qt::ImhPreferUppercase);
    layout->addWidget(field_);
    layout->addSpacing(buttonGap);
    save_ = new PrimaryButton(QStringLiteral("Save"), [this] { save(); });
    save_->setButtonHeight(buttonHeight);
    save_->setRadius(buttonRadius);
    layout->addWidget(save_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
}

// Made before its route reaches the window, and so the state: the text is read once shown.
void RenameDeviceSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Filling only once keeps a later show event from overwriting what the user has typed.
    if (filled_) return;
    filled_ = true;
    field_->setText(current());
    if (auto* editor = qobject_cast<QLineEdit*>(field_->editor())) editor->selectAll();
}

// Read from the state at each call, so save compares with the text the phone has now, not the one
// it had when the sheet opened.
QString RenameDeviceSheet::current() const {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    if (!phone) return {};
    return model_ ? phone->model : phone->name;
}

void RenameDeviceSheet::refresh() {
    field_->setError(error_);
    save_->setLabel(saving_.busy() ? QStringLiteral("Saving…") : QStringLiteral("Save"));
    save_->setEnabled(!saving_.busy());
}

void RenameDeviceSheet::save() {
    // Submitting the field gets here even while the button is disabled, so a second request has to
    // be stopped here.
    if (saving_.busy()) return;
    // The phone left while the sheet was open: nothing to name.
    if (!AppScope::read(this).phones().deviceOrNull(deviceId_)) {
        if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close(false);
        return;
    }
    // Spaces at the ends don't count: " Pixel 8 " is compared and sent as "Pixel 8", and spaces
    // alone are an empty text.
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) {
        error_ = model_ ? QStringLiteral("Say which model it is.") : QStringLiteral("Give the phone a name.");
    } else if (RuneLimit::lengthOf(text) > maxLength) {
        error_ = QStringLiteral("Keep it under 64 characters.");
    } else if (text == current()) {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(false);
        return;
    } else {
        run(text);
        return;
    }
    refresh();
}

void RenameDeviceSheet::run(QString text) {
    error_.reset();
    AppState& state = AppScope::read(this);
    // The request works on copies of the id and the text, and on the state rather than the sheet.
    saving_.start(
        [&state, deviceId = deviceId_, model = model_, text]() -> QCoro::Task<> {
            if (model) co_await state.phones().setModel(deviceId, text);
            else co_await state.phones().rename(deviceId, text);
        },
        [this] {
            // The user may have dismissed the sheet meanwhile; a route that is already closing is
            // not closed again.
            if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close(true);
        },
        [this](const ActionFailure& failure) {
            // Only a refusal is worded here; the button must not stay on "Saving…" either way.
            ModalRoute* route = ModalRoute::of(this);
            // A refusal that comes after the sheet was closed has no field left to show it.
            if (failure.refusal && (!route || route->isClosing())) return;
            if (failure.refusal) error_ = deviceTextSaveError(*failure.refusal);
            refresh();
        });
    refresh();
}

namespace {

QCoro::Task<bool> showTextSheet(QWidget* context, QString deviceId, bool model) {
    const QVariant saved = co_await showAppSheet(
        context, [deviceId, model](QWidget* scope) { return new RenameDeviceSheet(deviceId, model, scope); });
    // A result that carries no value counts as not saved.
    co_return saved.isValid() && saved.toBool();
}

}  // namespace

QCoro::Task<bool> showRenameDeviceSheet(QWidget* context, QString deviceId) {
    return showTextSheet(context, std::move(deviceId), false);
}

QCoro::Task<bool> showDeviceModelSheet(QWidget* context, QString deviceId) {
    return showTextSheet(context, std::move(deviceId), true);
}
