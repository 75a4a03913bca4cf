#pragma once

#include <QPointer>
#include <QWidget>

class InfoHost;

// Where an InfoHost draws its info button: a 16 × 16 place inside a host, nothing outside one.
class InfoMark : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 16;

    explicit InfoMark(QWidget* parent = nullptr);
    ~InfoMark() override;

    // The host is being destroyed.
    void hostGone();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    void findHost();

    QPointer<InfoHost> host_;
};
