#pragma once

#include "core/services/firebase_options.h"

#include <qcoro/qcorotask.h>

namespace lumaret {

// The app side of Firebase core: brings the default app up with the project's options over the
// core channels the host answers.
class FirebaseCore {
public:
    // Initialises the default app with options and keeps them as the default options. Throws what
    // the channel throws (MissingPluginException without a core plug-in, PlatformException).
    static QCoro::Task<> initializeApp(FirebaseOptions options);
    // Initialises the default app again with the kept default options (contexts such as the
    // background message handler, which start without them).
    static QCoro::Task<> initializeApp();
    static FirebaseOptions defaultOptions();
};

} // namespace lumaret
