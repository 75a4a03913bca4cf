#pragma once

#include "theme/single_child_frame.h"

#include <QPointer>

class InfoButton;
class InfoMark;

// Wraps a settings line and owns its info button, drawn centred over the line's InfoMark (so
// it follows the label's wrapping while its tip and hover area belong to the line); hidden
// while the line has no mark.
class InfoHost : public SingleChildFrame {
    Q_OBJECT
public:
    // `announced` off hides the button from screen readers (the line's control carries the
    // explanation instead).
    InfoHost(const QString& title, const QString& body, QWidget* child, bool announced = true,
             QWidget* parent = nullptr);
    ~InfoHost() override;

    InfoButton* button() const { return button_; }

    // The mark tells where it is.
    void attach(InfoMark* mark);
    void detach(InfoMark* mark);
    void placeButton();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InfoButton* button_;
    QPointer<InfoMark> mark_;
};
