#pragma once

#include "account_store.h"
#include "catalogue.h"
#include "misbehaviour_table.h"
#include "order_book.h"
#include "request_log.h"
#include "router.h"
#include "service_options.h"
#include "session_store.h"

#include <httplib.h>

#include <QJsonObject>

#include <memory>

namespace lumaret::sample {

class AccountApi;
class AdminApi;
class ConfigApi;
class ContentServer;
class OrderApi;
class ShelfApi;
class StoreApi;

// The composition root: owns the stores, the HTTP server and the route groups, and wires them.
class BookService {
public:
    explicit BookService(ServiceOptions options);
    ~BookService();

    // Prepares the data folder (fixture import, catalogue generation) and binds the port.
    bool prepare(QString* error);
    int port() const { return _port; }
    QString baseUrl() const;
    // Serves until the process ends.
    bool run();

private:
    bool loadFixture(QString* error);
    // An HTTPS server when the options name a certificate; a plain one (and the reason in `error`)
    // when that certificate cannot be used.
    static std::unique_ptr<httplib::Server> makeServer(const ServiceOptions& options, QString* error);

    ServiceOptions _options;
    QJsonObject _fixture;
    QString _serverError;
    std::unique_ptr<httplib::Server> _server;
    RequestLog _log;
    MisbehaviourTable _misbehaviour;
    Router _router;
    AccountStore _accounts;
    SessionStore _sessions;
    Catalogue _catalogue;
    OrderBook _orders;
    std::unique_ptr<AccountApi> _accountApi;
    std::unique_ptr<AdminApi> _adminApi;
    std::unique_ptr<ConfigApi> _configApi;
    std::unique_ptr<ShelfApi> _shelfApi;
    std::unique_ptr<StoreApi> _storeApi;
    std::unique_ptr<OrderApi> _orderApi;
    std::unique_ptr<ContentServer> _content;
    int _port = 0;
};

} // namespace lumaret::sample
