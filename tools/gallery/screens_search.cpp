// The universal search over the seed account: before anything is typed, for "pro" (a plan,
// places, guides and news) and for a text that matches nothing.
#include "gallery_screen.h"

#include "shell/universal_search.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/content_area.h"
#include "widgets/search_field.h"

#include <QLineEdit>

namespace {

// Shown once the state holds everything the page searches, with `typed` in the field as typed.
GalleryScreen searchScreen(const QString& name, const QString& typed, std::function<bool(const UniversalSearchScreen*)> shows) {
    return {.name = name,
            .frame = GalleryScreen::Frame::root,
            .signedIn = true,
            .build = [](GalleryContext&) -> QWidget* { return new UniversalSearchScreen; },
            .shown =
                [typed](QWidget* screen, GalleryContext&) {
                    if (typed.isEmpty()) return;
                    if (auto* field = screen->findChild<SearchField*>()) field->editor()->insert(typed);
                },
            .ready =
                [shows](const QWidget* screen) {
                    const auto* page = qobject_cast<const UniversalSearchScreen*>(screen);
                    if (!page) return false;
                    const AppState& state = AppScope::read(page);
                    return state.catalogue().catalogLoaded() && state.content().helpCategories() &&
                           state.content().newsLoaded() && shows(page);
                },
            .size = std::nullopt};
}

const bool searchScreensAdded = gallery::add({
    searchScreen(QStringLiteral("universal-search"), {},
                 [](const UniversalSearchScreen* page) { return page->message() == UniversalSearchScreen::emptyText; }),
    searchScreen(QStringLiteral("universal-search-pro"), QStringLiteral("pro"),
                 [](const UniversalSearchScreen* page) { return page->query() == QStringLiteral("pro") && page->message().isEmpty(); }),
    searchScreen(QStringLiteral("universal-search-zzz"), QStringLiteral("zzz"),
                 [](const UniversalSearchScreen* page) {
                     return page->message() == UniversalSearchScreen::nothingMatches(QStringLiteral("zzz"));
                 }),
});

}  // namespace
