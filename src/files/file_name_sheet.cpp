/*
 * Asks for a file or folder name in a modal sheet and hands the accepted text back to a coroutine.
 * Enter in the field and the action button both lead to submit(), which closes the enclosing route
 * with the name; Cancel closes it without a value. showFileNameSheet() turns that result into an
 * optional, so its caller gets either an accepted name or nullopt.
 */
#include "files/file_name_sheet.h"

#include "files/files_screen.h"
#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/button_pair.h"
#include "widgets/modal_route.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int fieldGap = 12;
constexpr int buttonGap = 16;
constexpr int buttonSpacing = 10;

}  // namespace

FileNameSheet::FileNameSheet(const QString& action, const QString& initial, const QString& label, const QString& title,
                             int selectUpTo, QWidget* parent)
    : QWidget(parent), initial_(initial), selectUpTo_(selectUpTo) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }));
    layout->addSpacing(fieldGap);
    AppTextField::Options options;
    options.hint = label;
    options.label = label;
    options.autofocus = true;
    options.onSubmitted = [this](const QString&) { submit(); };
    field_ = new AppTextField(options);
    layout->addWidget(field_);
    layout->addSpacing(buttonGap);
    auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
        if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close();
    });
    action_ = new PrimaryButton(action, [this] { submit(); });
    layout->addLayout(buttonPair(cancel, action_, buttonSpacing));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
    setAccessibleName(title);
}

void FileNameSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can send a show event again, for instance when a minimised window comes back; without the
    // flag the person's edits would be overwritten with the initial text.
    if (filled_) return;
    filled_ = true;
    field_->setText(initial_);
    // The sheet's route takes the focus as it opens, after its content was shown: the field
    // takes it back at the next turn, with the part to replace chosen.
    QTimer::singleShot(0, this, [this] {
        auto* editor = qobject_cast<QLineEdit*>(field_->editor());
        // Text typed before this turn came is left alone, since selecting its start would let the
        // next key replace it.
        if (!editor || editor->text() != initial_) return;
        editor->setFocus(Qt::OtherFocusReason);
        // With "photo.jpg" and selectUpTo 5 only "photo" is chosen, so typing keeps the extension.
        editor->setSelection(0, selectUpTo_);
    });
}

void FileNameSheet::submit() {
    const std::optional<QString> name = FilesScreen::acceptedName(field_->text());
    if (!name) {
        // Stays until an attempt succeeds.
        field_->setError(FilesScreen::nameRule);
        return;
    }
    if (ModalRoute* route = ModalRoute::of(this); route && !route->isClosing()) route->close(*name);
}

// The strings come by value because the coroutine's frame keeps its own copies across the wait,
// whatever becomes of the caller's.
QCoro::Task<std::optional<QString>> showFileNameSheet(QWidget* context, QString action, QString initial, QString label,
                                                      QString title, int selectUpTo) {
    const QVariant name = co_await showAppSheet(context, [=](QWidget* scope) {
        return new FileNameSheet(action, initial, label, title, selectUpTo, scope);
    });
    if (!name.isValid()) co_return std::nullopt;
    co_return name.toString();
}
