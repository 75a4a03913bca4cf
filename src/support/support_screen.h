#pragma once

#include "util/lifetime.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;
class Spinner;
class StyledText;
class SupportComposeButton;

// The front page of support: the first five conversations with the way to all of them, and
// the button that starts a new one. Shown in the settings dialog's support section, and as a
// page of its own (with a back control) from universal search.
class SupportScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportScreen(QWidget* parent = nullptr);

    static constexpr int shownTickets = 5;

    // "1 waiting for you", "3 conversations", …
    QString conversationsLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeHeader();

    QString shownRows_;   // what the ticket group shows: made again only when it changes
    QVBoxLayout* headerSlot_;
    QWidget* spinnerBox_;
    QWidget* conversations_;
    StyledText* line_;
    QVBoxLayout* groupSlot_;
    QWidget* group_ = nullptr;
    StyledText* nothing_;
    SupportComposeButton* compose_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
