#pragma once

#include "state/screen_action.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiException;
class AppTextField;
class PrimaryButton;
class StyledText;

// The wording of a refused name or model save, for the sheets and the settings page's rows.
QString deviceTextSaveError(const ApiException& error);

// A phone's display name, or with `model` its free-text model label, in one field. Saving
// closes the sheet with true once the service took a new text, with false for an unchanged
// one; a refusal stays in the field.
class RenameDeviceSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLength = 64;

    RenameDeviceSheet(QString deviceId, bool model, QWidget* parent = nullptr);

    AppTextField* field() const { return field_; }
    PrimaryButton* saveButton() const { return save_; }
    std::optional<QString> error() const { return error_; }
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void run(QString text);
    QString current() const;
    void refresh();

    const QString deviceId_;
    const bool model_;
    AppTextField* field_;
    PrimaryButton* save_;
    std::optional<QString> error_;
    ScreenAction saving_;   // stays busy after a success: the sheet closes with it
    bool filled_ = false;
};

// Each completes with true when a new text was saved; false when the sheet was dismissed or
// the text did not change.
QCoro::Task<bool> showRenameDeviceSheet(QWidget* context, QString deviceId);
QCoro::Task<bool> showDeviceModelSheet(QWidget* context, QString deviceId);
