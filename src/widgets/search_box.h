#pragma once

#include "theme/toolbar_styles.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppIcon;
class PressScale;
class QLineEdit;
class SharedText;
class TextFieldEditor;

// The search boxes' common part: a rounded box with the magnifier, a one-line field that
// follows a shared text, and a clear button at its end. The field writes what the user types
// into the shared text before telling the subclass; a text set from outside is shown without
// counting as an edit. Which of the two boxes shows the clear button when, and what it does,
// is the subclass's.
class SearchBox : public QWidget {
    Q_OBJECT
public:
    ~SearchBox() override;

    QLineEdit* editor() const;
    PressScale* clearButton() const { return clear_; }
    bool clearShown() const { return clearShown_; }
    SharedText* controller() const;

    // While the box shows, Ctrl+F brings the keyboard to it with its text selected, in place of
    // whatever else the window binds the key to (the universal search): a page with a search of
    // its own keeps the key for it.
    void takeFindKey();
    // Puts the keyboard in the field, its text selected.
    void focusToFind();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A null controller: the box keeps a text of its own.
    SearchBox(SharedText* controller, const QString& hint, const style::SearchBox& st, QWidget* parent);

    // The user changed the text; the controller holds it already.
    virtual void edited(const QString& text) = 0;
    virtual void clearPressed() = 0;
    // The controller's text changed, by an edit or from outside.
    virtual void controllerChanged(const QString&) {}
    void setClearShown(bool shown);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow(const QString& text);
    void restyle();
    void place();
    void publishFindKey(bool shown);

    const style::SearchBox& st_;
    QPointer<SharedText> controller_;
    AppIcon* icon_;
    std::unique_ptr<TextFieldEditor> editor_;
    PressScale* clear_ = nullptr;
    QString hint_;
    bool clearShown_ = false;
    bool takesFindKey_ = false;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
