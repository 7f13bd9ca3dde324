#pragma once

#include <httplib.h>

#include <QString>

#include <memory>

namespace lumaret::sample {

// The HTTPS side of the service: a server that speaks TLS with the given certificate chain and
// key (PEM files), and counts the handshakes it completed, full and resumed, so benchmarks can
// see whether clients resume their sessions over fresh connections.
class TlsServer {
public:
    struct Handshakes {
        long long full = 0;
        long long resumed = 0;
    };

    // nullptr with a message when the files cannot be used.
    static std::unique_ptr<httplib::Server> create(const QString& certPath, const QString& keyPath,
                                                   QString* error);

    static Handshakes handshakes();
    static void resetHandshakes();
};

} // namespace lumaret::sample
