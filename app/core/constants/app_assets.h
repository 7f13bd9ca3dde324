#pragma once

#include <QPixmap>
#include <QString>

namespace lumaret {

// The shipped images, named as the screens name them ("assets/images/logo.png"). They live in
// data/ beside the program, so a name is resolved against the program's folder, never the current
// directory.
class AppAssets {
public:
    static QString path(const QString& asset);
    // The image, or a null pixmap when it is missing, unreadable or over the image budgets (it
    // decodes through the same bounded path as every image from outside).
    static QPixmap pixmap(const QString& asset);
};

} // namespace lumaret
