#pragma once

#include "platform/http/cancel_token.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumaret {

// The free sample of a book: its first ten page images on the page-image server, and whether
// they are there. The check goes out on a plain client of its own (no session header, no token
// renewal): the page-image server is not the main API.
class BookSampleProvider {
public:
    static constexpr int kPageCount = 10;
    static constexpr std::chrono::milliseconds kLimit{1500};

    virtual ~BookSampleProvider() = default;

    // The sample pages 1 to 10 of `code` (one percent-encoded path segment); none for an empty code.
    static QStringList sampleUrls(const QString& code);

    // HEAD `url` with 1500 ms send and receive limits: true for 200, false for another success.
    // When HEAD fails in any way (an error status, a time-out, no network), GET with the same
    // limits: true for 200. Never throws; an empty address answers false.
    virtual QCoro::Task<bool> isSampleAvailable(QString url) const;
    // Drops every check still running (the page closed): they answer false.
    void cancel() { _cancel.cancel(QStringLiteral("page closed")); }

private:
    CancelToken _cancel;
};

} // namespace lumaret
