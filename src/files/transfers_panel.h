#pragma once

#include "models/file_transfer.h"
#include "util/lifetime.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AppIcon;
struct IconSpec;
class MeterBar;
class PressScale;
class QScrollArea;
class QVBoxLayout;
class StyledText;
class TransferLine;

// The strip at the foot of the file manager showing one phone's uploads and downloads: a
// summary that opens into the rows, newest first, each with its progress, its reason when it
// failed, and Cancel or Retry. It follows the state and takes no space without transfers.
class TransfersPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int meterWidth = 80;
    static constexpr qreal listShare = 0.3;   // of the window's height, at most

    // Made hidden; it shows itself once it follows the state (`start`, once it sits under the
    // state's scope) and there are transfers.
    explicit TransfersPanel(QString deviceId, QWidget* parent = nullptr);
    void start();

    // "<name> · 42%", "2 transfers · 40%", "Transfers" or "1 transfer failed".
    static QString summaryText(const QList<std::shared_ptr<FileTransfer>>& transfers);
    // The colour the summary's icon is drawn in, and the icon.
    static bool summaryInDanger(const QList<std::shared_ptr<FileTransfer>>& transfers);

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    PressScale* summary() const { return summary_; }
    QString summaryShown() const;
    const IconSpec* summaryIcon() const;
    QColor summaryColor() const;
    QList<TransferLine*> lines() const { return order_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void fitList();

    const QString deviceId_;
    bool expanded_ = false;
    bool following_ = false;
    PressScale* summary_ = nullptr;
    AppIcon* summaryIcon_ = nullptr;
    StyledText* summaryText_ = nullptr;
    MeterBar* summaryMeter_ = nullptr;
    AppIcon* chevron_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QHash<const FileTransfer*, TransferLine*> lines_;
    QList<TransferLine*> order_;
    Lifetime life_;   // last: it ends before what the rows' taps touch
};

// One row of the panel.
class TransferLine : public QWidget {
    Q_OBJECT
public:
    TransferLine(std::shared_ptr<FileTransfer> transfer, std::function<void()> cancel, std::function<void()> retry,
                 QWidget* parent = nullptr);

    // Shows the transfer as it is now.
    void refresh(bool hairline);
    const std::shared_ptr<FileTransfer>& transfer() const { return transfer_; }
    QString name() const;
    QString detail() const;   // the line under the name, none while in progress
    PressScale* action() const;   // Cancel or Retry, null when done
    const IconSpec* leadingIcon() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<FileTransfer> transfer_;
    bool hairline_ = false;
    AppIcon* icon_;
    StyledText* name_;
    MeterBar* meter_;
    StyledText* detail_;
    PressScale* cancel_;
    PressScale* retry_;
    AppIcon* done_;
};
