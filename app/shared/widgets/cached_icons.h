#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>

namespace lumaret {

// Icons drawn once per set, name, colour and size for the whole run: a screen that builds many
// widgets with the same glyph (thumbnails, badges, menu rows) draws it once, not once a widget.
// UI thread only.
class CachedIcons {
public:
    static QIcon find(const char* set, const QString& name, const QColor& colour, int size,
                      const std::function<QIcon()>& draw) {
        static QHash<QString, QIcon> icons;
        const QString key = QString::fromLatin1(set) + QLatin1Char('/') + name + QLatin1Char('/') +
                            QString::number(colour.rgba(), 16) + QLatin1Char('/') + QString::number(size);
        if (auto it = icons.constFind(key); it != icons.constEnd())
            return it.value();
        QIcon icon = draw();
        icons.insert(key, icon);
        return icon;
    }
};

} // namespace lumaret
