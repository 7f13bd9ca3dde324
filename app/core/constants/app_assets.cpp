#include "core/constants/app_assets.h"

#include <QCoreApplication>
#include <QDir>

namespace lumaret {

QString AppAssets::path(const QString& asset) {
    // Only names inside the asset folder: an absolute name or one climbing out of it is no asset.
    const QString clean = QDir::cleanPath(asset);
    if (QDir::isAbsolutePath(clean) || clean.startsWith(QLatin1String("..")))
        return {};
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") + clean;
}

QPixmap AppAssets::pixmap(const QString& asset) {
    const QString file = path(asset);
    return file.isEmpty() ? QPixmap() : QPixmap(file);
}

} // namespace lumaret
