/*
 * Filters a shelf list down to one tab's kind and a title substring, keeping each item's kind and
 * lower-cased title in entries that run parallel to the last list indexed, so filtering that same
 * list again only compares text.
 */
#include "modules/shelf/presentation/controllers/shelf_filter_index.h"

#include "core/constants/app_config.h"

namespace lumaret {

void ShelfFilterIndex::rebuild(const QList<ShelfItem>& books) {
    _indexed = books;
    _entries.clear();
    _entries.reserve(static_cast<std::size_t>(books.size()));
    for (const ShelfItem& item : books) {
        Entry entry;
        entry.digital = AppConfig::isLandscapeOnlyBook(item.json());
        const QJsonValue title =
            item.json().value(QStringLiteral("q58t050")).toObject().value(QStringLiteral("f04"));
        entry.hasTitle = !title.isUndefined() && !title.isNull();
        if (entry.hasTitle)
            entry.lowerTitle = BookRecord::textOf(title).toLower();
        _entries.push_back(std::move(entry));
    }
}

QList<ShelfItem> ShelfFilterIndex::filter(const QList<ShelfItem>& books, int tab, const QString& lowerQuery) {
    // Rebuilds when the list passed has different shared data or a different size than the indexed
    // one, so _entries[i] always describes books[i].
    if (_indexed.constData() != books.constData() || _indexed.size() != books.size() ||
        static_cast<qsizetype>(_entries.size()) != books.size())
        rebuild(books);
    const bool digitalTab = tab == 1;
    QList<ShelfItem> kept;
    for (qsizetype i = 0; i < books.size(); ++i) {
        const Entry& entry = _entries[static_cast<std::size_t>(i)];
        if (entry.digital != digitalTab)
            continue;
        // With a non-empty query, an item without a title is dropped.
        if (!lowerQuery.isEmpty() && (!entry.hasTitle || !entry.lowerTitle.contains(lowerQuery)))
            continue;
        kept.append(books[i]);
    }
    return kept;
}

} // namespace lumaret
