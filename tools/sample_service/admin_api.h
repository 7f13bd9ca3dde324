#pragma once

#include "misbehaviour_table.h"
#include "request_log.h"
#include "router.h"
#include "session_store.h"

namespace lumaret::sample {

// Endpoints under /__admin/ with which tests steer the service: misbehaviour switches, the
// request log and token lifetimes. They are not logged and never misbehave.
class AdminApi {
public:
    AdminApi(MisbehaviourTable& misbehaviour, RequestLog& log, SessionStore& sessions)
        : _misbehaviour(misbehaviour), _log(log), _sessions(sessions) {}

    void install(Router& router);

private:
    void addMisbehaviour(const httplib::Request& req, httplib::Response& res);
    void tokens(const httplib::Request& req, httplib::Response& res);

    MisbehaviourTable& _misbehaviour;
    RequestLog& _log;
    SessionStore& _sessions;
};

} // namespace lumaret::sample
