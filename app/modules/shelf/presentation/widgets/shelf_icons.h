#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The line icons of the home, shelf, detail and profile screens, drawn in one colour on a 24 × 24
// grid: "search", "mic", "clear", "close", "globe", "back", "forward", "grid", "bookmark", "book",
// "open_book", "download", "search_off", "fullscreen", "broken_image", "error", "person",
// "delete", "logout", "language", "phone", "chip", "info", "trophy". An unknown name gives an
// empty icon.
class ShelfIcons {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
