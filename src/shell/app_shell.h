#pragma once

#include <QString>
#include <QWidget>

class StyledText;

// The signed-in main frame. For now a page that names the section it shows; the shell's frame
// and layout take its place.
class AppShell : public QWidget {
    Q_OBJECT
public:
    // The sections in order; Support (2) and Account (3) open as dialogs, so the pane shows
    // Devices for them.
    static const QStringList& sectionNames();

    explicit AppShell(int tab = 0, QWidget* parent = nullptr);

    int tab() const { return tab_; }   // as asked
    int currentSection() const { return section_; }

private:
    int tab_;
    int section_;
};
