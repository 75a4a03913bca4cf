#pragma once

#include <QString>
#include <QWidget>

class QStackedLayout;
class Shimmer;

// The round picture that stands for the signed-in account: its initials on the accent circle,
// or a shimmering circle while the identity is still loading. Pictures come later.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(const QString& initials, int size, bool loading, QWidget* parent = nullptr);

    void setInitials(const QString& initials);
    void setLoading(bool loading);
    QString initials() const { return initials_; }
    bool loading() const { return loading_; }

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initials_;
    int size_;
    bool loading_ = false;
    Shimmer* skeleton_;
};
