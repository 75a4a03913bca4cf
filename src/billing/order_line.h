#pragma once

#include <QString>
#include <QWidget>

class StyledText;

// One label and amount line of an order summary.
class OrderLine : public QWidget {
    Q_OBJECT
public:
    OrderLine(const QString& label, const QString& amount, QWidget* parent = nullptr);

    QString amount() const;
    void setAmount(const QString& amount);

private:
    StyledText* amount_;
};
