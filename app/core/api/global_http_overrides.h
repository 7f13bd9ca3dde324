#pragma once

namespace lumaret {

// The process-wide HTTP settings installed at start-up: no client, whoever makes it, keeps a
// connection open between requests.
class GlobalHttpOverrides {
public:
    static void install();
};

} // namespace lumaret
