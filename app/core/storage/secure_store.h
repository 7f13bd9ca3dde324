#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct LumaretMessenger_;

namespace lumaret {

class MethodChannel;

// The app side of the secure-storage plug-in: the platform's secret store, spoken to over its
// channel. Every call throws what the channel throws (PlatformException with the plug-in's code,
// MissingPluginException when no plug-in answers); callers decide what a failure means.
class SecureStore {
public:
    // The process-wide client over the application messenger, made on first use.
    static std::shared_ptr<SecureStore> shared();
    // Replaces the process-wide client (tests; nullptr goes back to the application messenger).
    static void setShared(std::shared_ptr<SecureStore> store);

    // Borrows the messenger (the application side of a messenger pair).
    explicit SecureStore(LumaretMessenger_* messenger);
    ~SecureStore();
    SecureStore(const SecureStore&) = delete;
    SecureStore& operator=(const SecureStore&) = delete;

    // The value, or nullopt when nothing is stored under key.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    // Removing an absent key succeeds.
    QCoro::Task<> remove(QString key);
    // Removes every entry the app keeps in the store.
    QCoro::Task<> removeAll();

private:
    std::unique_ptr<MethodChannel> _channel;
};

} // namespace lumaret
