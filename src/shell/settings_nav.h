#pragma once

#include "shell/settings_dialog.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SharedText;
class StyledText;
class ToolbarSearch;
struct AppTextStyle;

using PickSection = std::function<void(SettingsSection)>;

// One section in the narrow dialog's tab strip: the label, underlined when current.
class SettingsTab final : public PressScale {
    Q_OBJECT
public:
    static constexpr qreal height = 40;
    static constexpr qreal paddingX = 12;
    static constexpr qreal fontSize = 12.5;

    SettingsTab(SettingsSection section, PickSection onPick, QWidget* parent = nullptr);
    SettingsSection section() const { return section_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    SettingsSection section_;
    bool current_ = false;
};

// One section in the wide dialog's rail: its icon and label, tinted when current.
class SettingsRailRow final : public PressScale {
    Q_OBJECT
public:
    SettingsRailRow(SettingsSection section, PickSection onPick, QWidget* parent = nullptr);
    SettingsSection section() const { return section_; }
    void setCurrent(bool current);
    // The width that shows a section's whole label, and the box the label is drawn in.
    static int naturalWidth(SettingsSection section);
    QRectF labelBox() const { return labelBox(faceRect()); }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    static constexpr qreal iconInset = 10;
    static constexpr qreal iconSize = 15;
    static constexpr qreal labelGap = 10;
    static constexpr qreal labelEnd = 10;
    static AppTextStyle labelStyle();
    static QRectF labelBox(const QRectF& face);

    SettingsSection section_;
    bool current_ = false;
};

// The dialog's top: "Settings" and the close button, then, when narrow, the tab strip.
class SettingsTitleBar final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTitleBar(PickSection onPick, QWidget* parent = nullptr);

    void setNarrow(bool narrow);
    void setSections(const QList<SettingsSection>& shown, SettingsSection current);
    void setCornerRadius(qreal radius);
    QList<SettingsTab*> tabs() const { return tabs_; }
    QScrollArea* strip() const { return strip_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsTab* currentTab() const;
    // Scrolls the strip, once laid out, so the current tab is in view.
    void revealCurrent();

    PickSection onPick_;
    qreal radius_ = 0;
    QWidget* gap_;
    QScrollArea* strip_;
    QHBoxLayout* tabRow_;
    QList<SettingsTab*> tabs_;
};

// The wide dialog's rail: the settings search, then the matching sections under their group
// captions, or "Nothing matches". It is `leastWidth` wide, wider only where a section's label
// would not fit (a larger text scale); the bar, when the list scrolls, floats in the list's
// right inside, so the rows keep their width.
class SettingsRail final : public QWidget {
    Q_OBJECT
public:
    SettingsRail(SharedText* controller, std::function<void(const QString&)> onSearch, PickSection onPick,
                 QWidget* parent = nullptr);

    void setSections(const QList<SettingsSection>& listed, SettingsSection current, const QString& searchText);
    void setCornerRadius(qreal radius);
    ToolbarSearch* searchField() const { return search_; }
    QList<SettingsRailRow*> rows() const { return rows_; }
    QScrollArea* list() const { return scroll_; }

    static constexpr int leastWidth = 212;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
    // Scrolls the list to the current row, once the rows have their places.
    void revealCurrent();

    PickSection onPick_;
    qreal radius_ = 0;
    ToolbarSearch* search_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    QList<SettingsSection> listed_;
    QList<SettingsRailRow*> rows_;
    std::optional<SettingsSection> current_;
    bool revealPending_ = false;
};
