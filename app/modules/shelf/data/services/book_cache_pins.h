#pragma once

#include <QHash>
#include <QString>

namespace lumaret {

// Books the cache limit must not evict: the book that is open and every book with a transfer
// under way. Counted, so overlapping holders of one book each release their own pin. UI thread.
class BookCachePins {
public:
    static void pin(const QString& bookId);
    static void unpin(const QString& bookId);
    static bool isPinned(const QString& bookId);

    // Holds a pin for its lifetime.
    class Guard {
    public:
        explicit Guard(QString bookId) : _bookId(std::move(bookId)) { pin(_bookId); }
        ~Guard() { unpin(_bookId); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        QString _bookId;
    };

private:
    static QHash<QString, int>& counts();
};

} // namespace lumaret
