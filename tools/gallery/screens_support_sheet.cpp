// The new-conversation sheet over the seed account's shell: plain, about a refund still waiting
// for its top-up, with a picture and with a document attached, with the attach menu open, and
// with each of its four pickers open.
#include "gallery_screen.h"

#include "shell/shell_tab.h"
#include "support/new_ticket_pickers.h"
#include "support/new_ticket_sheet.h"
#include "util/detach.h"
#include "widgets/app_icon_button.h"
#include "widgets/app_menu.h"
#include "widgets/modal_route.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <functional>
#include <optional>

namespace {

const QString galleryTicketArea = QStringLiteral("gallery");
// Set on a render's window once the sheet's part was pressed.
constexpr const char* pressedMark = "galleryPressed";

// A phone's screen as a report would send it: a tall picture with a bar and a few tiles.
QByteArray galleryScreenshot() {
    QImage image(360, 760, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, 0, image.height());
    ground.setColorAt(0, QColor(0x2B, 0x3A, 0x67));
    ground.setColorAt(1, QColor(0x49, 0x6A, 0x81));
    painter.fillRect(image.rect(), ground);
    painter.fillRect(QRect(0, 0, image.width(), 36), QColor(0x1B, 0x26, 0x40));
    for (int i = 0; i < 8; ++i)
        painter.fillRect(QRect(36 + (i % 4) * 76, 120 + (i / 4) * 96, 56, 56), QColor(0xF2, 0xC1, 0x4E));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

NewTicketSheet* sheetIn(const QWidget* root) {
    for (NewTicketSheet* sheet : root->findChildren<NewTicketSheet*>())
        if (sheet->isVisible()) return sheet;
    return nullptr;
}

struct SheetOpening {
    SupportCategory category = SupportCategory::other;
    QString deviceId;
    QString invoiceId;
    QString firstLine;
    std::optional<QByteArray> attachment;
    QString note;
};

SheetOpening opening(SupportCategory category, QString firstLine = {}, QString deviceId = {},
                     std::optional<QByteArray> attachment = std::nullopt, QString note = {}) {
    return {category, std::move(deviceId), {}, std::move(firstLine), std::move(attachment), std::move(note)};
}

// The sheet as opened with `opening`, shown once it has settled: the sheet's own route on top.
GalleryScreen ticketSheetScreen(const QString& name, SheetOpening opening) {
    return gallery::overShell(name, ShellTab::devices,
        [opening](QWidget* shell, GalleryContext&) {
            detach(showNewTicketSheet(shell, opening.category, opening.deviceId, {}, opening.firstLine, opening.invoiceId,
                                      opening.attachment, opening.note),
                   galleryTicketArea);
        },
        [](const QWidget* top) { return sheetIn(top) != nullptr; });
}

// The sheet with one of its parts pressed once it is up; shown when `shows` finds what opened.
GalleryScreen ticketSheetPressed(const QString& name, SheetOpening opening, std::function<QWidget*(NewTicketSheet*)> part,
                                 std::function<bool(const QWidget* top)> shows) {
    return gallery::overShell(name, ShellTab::devices,
        [opening](QWidget* shell, GalleryContext&) {
            detach(showNewTicketSheet(shell, opening.category, opening.deviceId, {}, opening.firstLine, opening.invoiceId,
                                      opening.attachment, opening.note),
                   galleryTicketArea);
        },
        // Pressed once, when the sheet is first found; the mark goes with the render's window.
        [part, shows](const QWidget* top) {
            QWidget* window = top->window();
            if (window->property(pressedMark).toBool()) return shows(top);
            NewTicketSheet* sheet = sheetIn(top);
            auto* press = sheet ? qobject_cast<PressScale*>(part(sheet)) : nullptr;
            if (!press) return false;
            window->setProperty(pressedMark, true);
            press->activate();
            return false;
        });
}

std::function<bool(const QWidget*)> showsTitled(const QString& title) {
    return [title](const QWidget* top) { return gallery::findNamed(top, title) != nullptr; };
}

const SheetOpening plainOpening =
    opening(SupportCategory::other, QStringLiteral("The phone restarted twice during a call and lost the recording."));

const bool ticketSheetScreensAdded = gallery::add({
    ticketSheetScreen(QStringLiteral("support-sheet"), {}),
    ticketSheetScreen(QStringLiteral("support-sheet-refund"),
                      opening(SupportCategory::refund, QStringLiteral("Please refund this top-up to the card I paid "
                                                                      "with. I have not spent it.\n\n"))),
    ticketSheetScreen(QStringLiteral("support-sheet-screenshot"),
                      opening(SupportCategory::streaming, QStringLiteral("The picture froze after a minute."),
                              QStringLiteral("ph-1001"), galleryScreenshot(), QStringLiteral("What I'm seeing"))),
    ticketSheetScreen(QStringLiteral("support-sheet-document"),
                      opening(SupportCategory::account, QStringLiteral("The export is attached."), {},
                              QByteArray("%PDF-1.4\n") + QByteArray(182 * 1024, ' '), QStringLiteral("REPORT.PDF"))),
    ticketSheetPressed(QStringLiteral("support-sheet-attach"), plainOpening,
                       [](NewTicketSheet* sheet) -> QWidget* { return sheet->attachButton(); },
                       [](const QWidget* top) { return qobject_cast<const AppMenuRoute*>(top) != nullptr; }),
    ticketSheetPressed(QStringLiteral("support-sheet-category"), plainOpening,
                       [](NewTicketSheet* sheet) -> QWidget* { return sheet->categoryChip(); },
                       showsTitled(QStringLiteral("What is it about?"))),
    ticketSheetPressed(QStringLiteral("support-sheet-urgency"), plainOpening,
                       [](NewTicketSheet* sheet) -> QWidget* { return sheet->severityChip(); },
                       showsTitled(QStringLiteral("How urgent is it?"))),
    ticketSheetPressed(QStringLiteral("support-sheet-phone"), opening(SupportCategory::device),
                       [](NewTicketSheet* sheet) -> QWidget* { return sheet->phoneChip(); },
                       showsTitled(QStringLiteral("Which phone?"))),
    ticketSheetPressed(QStringLiteral("support-sheet-invoice"), opening(SupportCategory::billing),
                       [](NewTicketSheet* sheet) -> QWidget* { return sheet->invoiceChip(); },
                       showsTitled(QStringLiteral("Which charge?"))),
});

}  // namespace
