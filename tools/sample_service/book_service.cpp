/*
 * Builds the HTTP server and the stores, then in prepare loads the fixture and catalogue, binds
 * the port and installs every route group on one router. The calls must come in order: construct,
 * prepare, run; routes exist only after a successful prepare. The API objects are created only
 * after the stores they are given have been filled and the port is known.
 */
#include "book_service.h"

#include "account_api.h"
#include "admin_api.h"
#include "catalogue_generator.h"
#include "config_api.h"
#include "content_server.h"
#include "order_api.h"
#include "shelf_api.h"
#include "store_api.h"
#include "tls_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace lumaret::sample {

// Members initialise in declaration order, so _options and _serverError already exist when
// makeServer reads and writes them, and _server exists before _router takes it.
BookService::BookService(ServiceOptions options)
    : _options(std::move(options)), _server(makeServer(_options, &_serverError)),
      _router(*_server, _log, _misbehaviour), _sessions(_options.accessTokenLifetimeSeconds) {
    // Stalled answers hold a worker each; keep enough for the client's parallel transfers.
    _server->new_task_queue = [] { return new httplib::ThreadPool(24); };
    // Request bodies above 16 MiB are refused by the server.
    _server->set_payload_max_length(16 * 1024 * 1024);
    _server->set_keep_alive_max_count(100);
    // Without it a kept-alive connection waits for the delayed ACK (about 40 ms) on every small
    // answer whose headers and body go out in separate writes.
    _server->set_tcp_nodelay(true);
}

std::unique_ptr<httplib::Server> BookService::makeServer(const ServiceOptions& options, QString* error) {
    if (options.tlsCertPath.isEmpty())
        return std::make_unique<httplib::Server>();
    auto server = TlsServer::create(options.tlsCertPath, options.tlsKeyPath, error);
    // A TLS failure still yields a plain server, so _server is never null; the error text it
    // leaves makes prepare refuse to go on.
    return server ? std::move(server) : std::make_unique<httplib::Server>();
}

BookService::~BookService() {
    // The router is notified before the server is stopped.
    _router.stopping();
    _server->stop();
}

QString BookService::baseUrl() const {
    const QString host =
        _options.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(_options.host) : _options.host;
    const QString scheme = _options.tlsCertPath.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(_port);
}

bool BookService::loadFixture(QString* error) {
    const QString path = _options.fixturesDir + QStringLiteral("/accounts.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the fixture ") + path;
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A file that parses to an array or a scalar is refused just like broken JSON.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error =
            QStringLiteral("the fixture %1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    _fixture = doc.object();
    return true;
}

bool BookService::prepare(QString* error) {
    // A certificate that could not be used stops start-up here instead of letting the service
    // serve plain HTTP.
    if (!_serverError.isEmpty()) {
        *error = _serverError;
        return false;
    }
    if (!QDir().mkpath(_options.dataDir)) {
        *error = QStringLiteral("cannot create the data folder ") + _options.dataDir;
        return false;
    }
    // Accounts open against the fixture and orders load from it, so the fixture must load first.
    if (!loadFixture(error) || !_accounts.open(_options.dataDir, _fixture, error))
        return false;
    _orders.load(_fixture);
    // Generates the catalogue when it is missing or from another generator version, then reads it.
    if (!CatalogueGenerator::ensure(_options.catalogueDir, error) ||
        !_catalogue.load(_options.catalogueDir, error))
        return false;

    const std::string host = _options.host.toStdString();
    // Port 0 asks for any free port and keeps the one chosen; otherwise the given port, or -1 when
    // binding fails.
    _port = _options.port == 0 ? _server->bind_to_any_port(host)
                               : (_server->bind_to_port(host, _options.port) ? _options.port : -1);
    if (_port <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(_options.host).arg(_options.port);
        return false;
    }

    _accountApi = std::make_unique<AccountApi>(_accounts, _sessions);
    _adminApi = std::make_unique<AdminApi>(_misbehaviour, _log, _sessions);
    // ConfigApi gets the base URL only now, after binding, so the URL carries the real port.
    _configApi = std::make_unique<ConfigApi>(baseUrl());
    _shelfApi = std::make_unique<ShelfApi>(_accounts, _catalogue, _sessions);
    _storeApi = std::make_unique<StoreApi>(_catalogue);
    _orderApi = std::make_unique<OrderApi>(_orders, _accounts, _sessions);
    _content = std::make_unique<ContentServer>(_catalogue, _options.dataDir);
    _accountApi->install(_router);
    _adminApi->install(_router);
    _configApi->install(_router);
    _shelfApi->install(_router);
    _storeApi->install(_router);
    _orderApi->install(_router);
    _content->install(_router);
    _router.installFallback();
    return true;
}

bool BookService::run() {
    // Blocks while serving and relies on the bind that prepare made.
    return _server->listen_after_bind();
}

} // namespace lumaret::sample
