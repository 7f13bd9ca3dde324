#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The reader's line icons, drawn in one colour: "wifi_off", "error_outline", "broken_image",
// "arrow_back", "check_circle". An unknown name gives an empty icon.
class ReaderIcons {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
