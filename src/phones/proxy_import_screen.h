#pragma once

#include "models/proxy_parts.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppTextField;
class ProxyImportStopped;
struct ProxyImportResult;
class FactLine;
class KeyedSlot;
class PrimaryButton;
class ProxyErrorBox;
class SettingsRow;
class StyledText;

// Adds many saved proxies at once from pasted lines. The text is read again at every change;
// the lines that read go to the service, and the ones it refuses come back into the box,
// rewritten, with a note each.
class ProxyImportScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int rejectionsShown = 5;
    static constexpr int notesShown = 8;

    explicit ProxyImportScreen(QWidget* parent = nullptr);

    // A proxy line rebuilt from its parts, credentials percent-encoded; without a scheme when
    // the line had none.
    static QString lineFor(const ProxyParts& parts);
    // "Not accepted, left in the box to fix:" and the first notes, with how many more.
    static QString notesText(const QStringList& notes);

    const QString& defaultScheme() const { return defaultScheme_; }
    bool busy() const { return action_.busy(); }
    const QStringList& notes() const { return notes_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool stillShown() const;
    void import();
    void pickScheme();
    // The import's answer when every line it sent was answered.
    void imported(const ProxyList& list, const ProxyImportResult& result);
    // A failed batch ended the import of `text`: the lines done before it leave the box.
    void stopped(const QString& text, const ProxyList& list, const ProxyImportStopped& stop);
    void replaceText(const QString& text);
    void refresh();

    QString defaultScheme_ = QStringLiteral("socks5");
    std::optional<QString> error_;
    QStringList notes_;

    AppTextField* field_;
    KeyedSlot* schemeSlot_;
    SettingsRow* schemeRow_ = nullptr;
    FactLine* summary_;                // what the list holds, hidden while it is empty
    QList<StyledText*> rejections_;    // the first rejected lines, one each
    ProxyErrorBox* notesBox_;
    ProxyErrorBox* errorBox_;
    PrimaryButton* saveButton_;
    ScreenAction action_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
