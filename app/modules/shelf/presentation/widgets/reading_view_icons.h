#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumaret {

// The reading view's line icons, drawn in one colour on a 24 × 24 grid: "videocam",
// "videocam_off", "auto_flip" (a clock with a turning arrow), "edit", "list", "bookmark",
// "bookmark_border", "menu", "volume_up", "description", "close". Other names are the reader's
// own icons (ReaderIcons); an unknown name gives an empty icon.
class ReadingViewIcons {
public:
    static QIcon make(const QString& name, const QColor& colour, int size = 24);
};

} // namespace lumaret
