#pragma once

namespace lumaret {

// A page with a back rule of its own. Before the navigation service pops the top page for a back
// request, it asks the page: one that answers true has dealt with the request itself and stays
// (the home page leaves its see-all list that way).
class BackRequestHandler {
public:
    BackRequestHandler() = default;
    BackRequestHandler(const BackRequestHandler&) = delete;
    BackRequestHandler& operator=(const BackRequestHandler&) = delete;
    virtual ~BackRequestHandler() = default;

    virtual bool handleBackRequest() = 0;
};

} // namespace lumaret
