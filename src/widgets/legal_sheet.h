#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

// The "Legal" sheet: the product web site's four legal pages, each opening in the browser
// once the sheet has closed.
class LegalSheet : public QWidget {
    Q_OBJECT
public:
    struct Page {
        const char* label;
        const char* path;
    };
    static constexpr Page pages[] = {
        {"Terms of service", "/terms"},
        {"Privacy policy", "/privacy"},
        {"Acceptable use", "/acceptable-use"},
        {"Refund policy", "/refunds"},
    };

    explicit LegalSheet(QWidget* parent = nullptr);

    // The page's absolute address on the web site.
    static QString address(const Page& page);
};

// Shows the sheet over the window of `context`; completes once it has closed and the chosen
// page (if any) was handed to the browser. When nothing could open it, a toast shows the
// address while `context` is still shown.
QCoro::Task<> showLegalSheet(QWidget* context);
