#pragma once

#include "state/screen_action.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ApiException;
class CodeError;
class CodeInput;
class PrimaryButton;

// The six code boxes of a sheet, the line under them for a refusal and the button that sends
// the code. A full code or the button sends it, one send at a time; meanwhile the boxes rest and
// the button says so. A refusal shows under the boxes, which take the focus back for the next try.
class CodeEntry : public QWidget {
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<>(QString code)>;
    // The wording of a refusal; none when the sheet dealt with it itself and is closing.
    using Refusal = std::function<std::optional<QString>(const ApiException& error)>;

    struct Options {
        QString label;       // the button's
        QString busyLabel;   // the button's while sending
        bool autofocus = false;
        int buttonGap = 0;
        QString area;        // where a failure that is no refusal is logged
        Send send;
        Refusal refusal;
        std::function<void()> accepted;   // the service took the code
    };

    explicit CodeEntry(Options options, QWidget* parent = nullptr);

    CodeInput* input() const { return code_; }
    CodeError* errorLine() const { return error_; }
    PrimaryButton* button() const { return button_; }
    bool busy() const { return busy_; }
    void setError(std::optional<QString> text);

private:
    void submit();
    void setBusy(bool busy);

    Options options_;
    CodeInput* code_;
    CodeError* error_;
    PrimaryButton* button_;
    bool busy_ = false;
    ScreenAction action_;   // last: its steps touch all of the above
};
