#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The bottom bar's line icons, drawn in one colour: "compass", "tablet", "download", "book",
// "person". An unknown name gives an empty icon.
class BarIcon {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
