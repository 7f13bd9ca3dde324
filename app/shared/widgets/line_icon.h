#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The app's line icons, drawn in one colour: the bottom bar's "compass", "tablet", "download",
// "book", "person", the password fields' "eye" and "eye_off", and the logo's stand-in "apps".
// An unknown name gives an empty icon.
class LineIcon {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
