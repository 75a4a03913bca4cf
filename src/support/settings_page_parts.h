#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AccountPageHeader;
class ApiException;
class QVBoxLayout;
class ScreenAction;

// The frame of a settings page of its own: the header with its back control, then a scrolling
// column. The page paints its own ground.
class SettingsPageFrame : public QWidget {
    Q_OBJECT
public:
    SettingsPageFrame(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }
    AccountPageHeader* header() const { return header_; }
    // Whether the page is still where the user left it: nothing after a wait runs otherwise.
    bool stillShown() const;

    static constexpr int sectionGap = 22;
    static constexpr int labelGap = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
    AccountPageHeader* header_;
};

// One line of a choice list: its title and the line under it.
struct ChoiceLine {
    QString title;
    QString detail;
};

// A sheet titled `title` with one row per line, a check mark on `current`. Gives the row
// tapped, or none when dismissed.
QCoro::Task<std::optional<int>> pickFromList(QWidget* context, QString title, QList<ChoiceLine> lines, int current);

// The refusal of a settings save, shown only while `page` is still on screen.
void toastSaveFailure(const QPointer<SettingsPageFrame>& page, const ApiException& error);
// Runs a settings save as an action of `page`'s: its refusal is toasted while the page is still
// on screen; anything else is logged.
void startSave(ScreenAction& action, SettingsPageFrame* page, std::function<QCoro::Task<>()> save);

// The boxed note of a page whose settings the service does not keep yet.
class SettingsNote final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsNote(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
