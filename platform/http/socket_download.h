#pragma once

#include "platform/http/network_transfer.h"

namespace lumaret {

// A GET streamed into a file over a connection of its own (HTTP/1.1, one request per
// connection), driven on the calling thread's event loop. Downloads of book files are many and
// small; going through the network manager's own thread costs more than the transfer itself.
// Behaves like NetworkTransfer for a download: the same time-outs (silence per phase), cancel
// token, status check, redirects no less safe than the original address, progress while the
// status is accepted, an error answer's body kept up to 64 KiB, and the file appearing at its
// path only when the whole body arrived (written under a temporary name beside it, which keeps
// the target's extension; no flush to the disk: these are caches that can be fetched again).
class SocketDownload {
public:
    // Whether this path can carry the request (plain GET without body or user info, http or
    // https with TLS available); NetworkTransfer uses the network manager otherwise.
    static bool handles(const RequestOptions& options);

    static QCoro::Task<HttpResponse> run(RequestOptions options, DownloadTarget target);
};

} // namespace lumaret
