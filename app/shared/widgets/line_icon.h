#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QString>

#include <functional>

namespace lumaret {

// The app's line icons, drawn in one colour: the bottom bar's "compass", "tablet", "download",
// "book", "person", the password fields' "eye" and "eye_off", and the logo's stand-in "apps".
// An unknown name gives an empty icon.
class LineIcon {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
    // Draws one glyph given on a 24-unit square as an icon of `size` pixels at 1x and 2x, stroked in
    // `colour` with round caps and joins. Every icon set of the app draws through here.
    using Draw = std::function<void(QPainter&)>;
    static QIcon render(const Draw& draw, const QColor& colour, int size, qreal penWidth = 1.8);
};

} // namespace lumaret
