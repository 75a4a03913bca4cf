#pragma once

#include <QWidget>

class AccountPageHeader;

// "Privacy": what this client reports about the user, which is nothing, with the link to the
// service's privacy policy. It has nothing to switch and changes nothing.
class PrivacyScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyScreen(QWidget* parent = nullptr);

    AccountPageHeader* header() const { return header_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountPageHeader* header_;
};
