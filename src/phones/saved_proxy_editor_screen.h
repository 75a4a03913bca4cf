#pragma once

#include "models/saved_proxy.h"
#include "state/screen_action.h"
#include "util/lifetime.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppTextField;
class KeyedSlot;
class PrimaryButton;
class ProxyErrorBox;
class ScreenHeader;
class SecondaryButton;
class SettingsRow;

// Adds one saved proxy, or changes or deletes one (`proxyId`). An id no longer in the list
// opens it empty, and saving then adds a new one. A purchased proxy is shown read-only. The
// page closes itself after a save or a delete went through.
class SavedProxyEditorScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString purchasedNote =
        QStringLiteral("This proxy came with your plan, so it is kept up to date for you and cannot be changed here.");
    static inline const QString pasteNoteText = QStringLiteral(
        "Paste a whole proxy into the host, as a URL or as host:port:user:pass, and it is split across these fields.");

    explicit SavedProxyEditorScreen(std::optional<QString> proxyId, QWidget* parent = nullptr);

    // The toast after a change: n phones use the proxy, k of them refused it.
    static QString savedText(int n, int k);

    bool editing() const { return proxy_.has_value(); }
    bool busy() const { return action_.busy(); }
    const QString& scheme() const { return scheme_; }
    const std::optional<QString>& error() const { return error_; }
    bool passwordEdited() const { return passwordEdited_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void save();
    void remove();
    void pickScheme();
    bool stillShown() const;

    bool purchased() const;
    void absorbPaste();
    void close();
    void failed(const QString& message);
    void clearFieldError(std::optional<QString>& error);
    void refresh();
    void refreshHeader();
    void refreshScheme();

    std::optional<QString> proxyId_;   // as asked; looked up once the page is shown
    std::optional<SavedProxy> proxy_;
    QString scheme_ = QStringLiteral("socks5");
    // A save or a delete: the page closes after either, and takes no other meanwhile.
    ScreenAction action_;
    std::optional<QString> error_;
    std::optional<QString> hostError_;
    std::optional<QString> portError_;
    bool passwordStored_ = false;
    bool passwordEdited_ = false;
    bool started_ = false;

    ScreenHeader* header_;
    KeyedSlot* schemeSlot_;   // made again when the protocol becomes fixed or free
    SettingsRow* schemeRow_ = nullptr;
    AppTextField* name_;
    AppTextField* host_;
    AppTextField* port_;
    AppTextField* username_;
    AppTextField* password_;
    QWidget* pasteNote_;
    ProxyErrorBox* errorBox_;
    PrimaryButton* saveButton_ = nullptr;
    SecondaryButton* deleteButton_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
