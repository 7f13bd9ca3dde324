/*
 * Resolves shipped asset names under data/ beside the program and decodes them with the bounded
 * image decoder.
 */
#include "core/constants/app_assets.h"

#include "core/constants/image_budgets.h"

#include "platform/images/bounded_image_decoder.h"
#include "platform/images/image_load_error.h"
#include "platform/images/network_image_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace lumaret {

QString AppAssets::path(const QString& asset) {
    // Only names inside the asset folder: an absolute name or one climbing out of it is no asset.
    const QString clean = QDir::cleanPath(asset);
    // cleanPath folds inner "..", so "images/../../x" becomes "../x" and is refused here.
    if (QDir::isAbsolutePath(clean) || clean.startsWith(QLatin1String("..")))
        return {};
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") + clean;
}

QPixmap AppAssets::pixmap(const QString& asset) {
    const QString file = path(asset);
    QFile source(file);
    // The size is checked before reading, so a file over the network body limit is never loaded; a
    // decoding ImageLoadError also yields a null pixmap, while other exceptions pass on.
    if (file.isEmpty() || !source.open(QIODevice::ReadOnly) ||
        source.size() > NetworkImageLoader::kDefaultMaxBodyBytes)
        return QPixmap();
    try {
        return QPixmap::fromImage(
            BoundedImageDecoder::decode(source.readAll(), QSize(), ImageBudgets::kCover, asset));
    } catch (const ImageLoadError&) {
        return QPixmap();
    }
}

} // namespace lumaret
