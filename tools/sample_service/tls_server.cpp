/*
 * Builds the HTTPS server from a PEM certificate and key. It counts completed TLS handshakes, full
 * and resumed, in two process-wide counters shared by every server made here.
 */
#include "tls_server.h"

#include <openssl/ssl.h>

#include <atomic>

namespace lumaret::sample {

namespace {

std::atomic<long long> g_full{0};
std::atomic<long long> g_resumed{0};

// TLS 1.3 reports "handshake done" again for each session ticket sent afterwards; a mark on the
// connection counts it once.
int countedMark() {
    // Allocated once on first call; static initialisation runs it once even when several threads
    // call at the same time.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void onTlsEvent(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_DONE))
        return;
    auto* connection = const_cast<SSL*>(ssl);
    if (SSL_get_ex_data(connection, countedMark()))
        return;
    // Any non-null pointer marks the connection as counted; the char's value is never read.
    static char mark;
    SSL_set_ex_data(connection, countedMark(), &mark);
    (SSL_session_reused(connection) ? g_resumed : g_full)++;
}

} // namespace

std::unique_ptr<httplib::Server> TlsServer::create(const QString& certPath, const QString& keyPath,
                                                   QString* error) {
    const std::string cert = certPath.toStdString();
    const std::string key = keyPath.toStdString();
    // Called here so that the index already exists before any handshake callback asks for it.
    countedMark();
    auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
        // The context refuses TLS compression and versions below 1.2, and the setup fails unless
        // the chain, the key and their match all load.
        SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
        SSL_CTX_set_info_callback(&context, onTlsEvent);
        return SSL_CTX_use_certificate_chain_file(&context, cert.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&context, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&context) == 1;
    });
    // A failed setup leaves the server invalid, which turns into an error text and a null result.
    if (!server->is_valid()) {
        *error = QStringLiteral("cannot use the certificate %1 with the key %2").arg(certPath, keyPath);
        return nullptr;
    }
    return server;
}

TlsServer::Handshakes TlsServer::handshakes() {
    return {g_full.load(), g_resumed.load()};
}

void TlsServer::resetHandshakes() {
    g_full = 0;
    g_resumed = 0;
}

} // namespace lumaret::sample
