/*
 * Brings the default Firebase app up over two channels, always in the same order: first the core
 * initialization method with no arguments, then the app initialization method with the default app
 * name and the options. The options live in a function-local static that the options overload
 * writes and that the other overload and defaultOptions() read.
 */
#include "core/services/firebase_core.h"

#include "lumaret/plugins/firebase_core_channel.h"
#include "platform/channels/method_channel.h"

namespace lumaret {

namespace {

FirebaseOptions& kept() {
    static FirebaseOptions options;
    return options;
}

// The options go in as a variant map under the options key, beside the default app name.
QVariantMap initializeAppArguments(const FirebaseOptions& options) {
    QVariantMap arguments;
    arguments.insert(QString::fromLatin1(firebase_core::kAppNameKey),
                     QString::fromLatin1(firebase_core::kDefaultAppName));
    arguments.insert(QString::fromLatin1(firebase_core::kOptionsKey), options.toVariantMap());
    return arguments;
}

} // namespace

QCoro::Task<> FirebaseCore::initializeApp(FirebaseOptions options) {
    // Stored before any call, so the options are kept even when initialization then throws.
    kept() = options;
    co_await initializeApp();
}

QCoro::Task<> FirebaseCore::initializeApp() {
    const MethodChannel core(QString::fromLatin1(firebase_core::kInitializeCoreChannel));
    // If the core call throws, the app call is never made.
    co_await core.invokeMethod(QString::fromLatin1(firebase_core::kInitializeCoreMethod));
    const MethodChannel app(QString::fromLatin1(firebase_core::kInitializeAppChannel));
    const QVariantMap arguments = initializeAppArguments(kept());
    co_await app.invokeMethod(QString::fromLatin1(firebase_core::kInitializeAppMethod), arguments);
}

FirebaseOptions FirebaseCore::defaultOptions() {
    return kept();
}

} // namespace lumaret
