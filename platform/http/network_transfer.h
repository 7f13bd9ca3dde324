#pragma once

#include "platform/http/http_client.h"

#include <QLoggingCategory>
#include <QObject>

#include <optional>

// Request log lines: method, address without query, status and time (failures as warnings, the
// rest at info level, off unless the logging rules turn it on).
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace lumaret {

namespace detail {
// Says a transfer is over: its reply finished, or the transfer gave up on a reply that Qt had
// already given an error of its own (aborting it would give it a second one).
class TransferEnd : public QObject {
    Q_OBJECT
signals:
    void ended();
};
} // namespace detail

// Where a download's body goes instead of memory.
struct DownloadTarget {
    QString filePath;
    DownloadProgress progress;
    // The path is a new name of the caller's own that nothing else writes or reads before the
    // transfer ends: the body goes there directly, without a scratch file of its own and a rename
    // per file.
    bool inPlace = false;
};

// One trip over the network for a resolved request: builds the Qt request, watches the connect,
// send and receive time-outs and the cancel token, streams a download into its file, and turns
// the outcome into an HttpResponse or an HttpException. No interceptors here (HttpClient runs them).
class NetworkTransfer {
public:
    static QCoro::Task<HttpResponse> run(RequestOptions options, std::optional<DownloadTarget> target);
};

} // namespace lumaret
