#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The line icons of the store, the wishlist and the free list, drawn in one colour on a 24 × 24
// grid: "check_circle", "hourglass", "error", "search", "mic", "qr", "bookmark", "heart",
// "heart_fill", "globe", "sparkle", "sweep", "chat", "info", "chevron_left", "chevron_right",
// "book", "box", "box_checked". An unknown name gives an empty icon.
class ShopIcon {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
