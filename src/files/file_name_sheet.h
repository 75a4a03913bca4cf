#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AppTextField;
class PrimaryButton;

// The sheet that asks for a file or folder name: the title, one field holding the initial text
// with its first characters chosen, Cancel and the action. A name that is blank, "." or "..",
// or holds a "/", is refused in the field; a good one closes the sheet, trimmed.
class FileNameSheet : public QWidget {
    Q_OBJECT
public:
    FileNameSheet(const QString& action, const QString& initial, const QString& label, const QString& title,
                  int selectUpTo, QWidget* parent = nullptr);

    AppTextField* field() const { return field_; }
    PrimaryButton* actionButton() const { return action_; }
    // Checks the field and closes with its name when it is good.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppTextField* field_;
    PrimaryButton* action_;
    QString initial_;
    int selectUpTo_;
    bool filled_ = false;
};

// Completes with the accepted name, or none when the sheet was dismissed.
QCoro::Task<std::optional<QString>> showFileNameSheet(QWidget* context, QString action, QString initial,
                                                      QString label, QString title, int selectUpTo);
