#pragma once

#include "platform/registry/seam.h"

#include <qcoro/qcorotask.h>

namespace lumaret {

// Whether this machine has a network, asked of the connectivity plug-in. A system that cannot
// tell (no plug-in, an error) counts as online, so that nothing is refused on a guess. Tests put
// their own answer in place (ScopedOverride<ConnectivityCheck>).
class ConnectivityCheck : public Seam<ConnectivityCheck> {
public:
    virtual ~ConnectivityCheck() = default;
    virtual QCoro::Task<bool> isOnline();

private:
    friend class Seam<ConnectivityCheck>;
    static ConnectivityCheck& processDefault();
};

} // namespace lumaret
