#include "modules/shelf/shelf_module.h"

#include "shared/widgets/main_page_placeholder.h"

#include <QLabel>

namespace lumaret {

std::vector<RouteEntry> ShelfModule::routes() {
    // TEMPORARY: the shelf screens and their shared controller join with the shelf issue; until then
    // the main routes show their title and the bottom bar.
    const auto placeholder = [](const RouteSettings& route) -> QWidget* {
        return new MainPagePlaceholder(route.name);
    };
    std::vector<RouteEntry> entries;
    entries.push_back({QStringLiteral("/shelf"), placeholder, {}, {}});
    entries.push_back({QStringLiteral("/digital_shelf"), placeholder, {}, {}});
    entries.push_back({QStringLiteral("/home"), placeholder, {}, {}});
    entries.push_back({QStringLiteral("/wishlist"),
                       [](const RouteSettings& route) -> QWidget* { return new QLabel(route.name); },
                       {},
                       {}});
    return entries;
}

} // namespace lumaret
