#pragma once

#include "keychain_store.h"

#include <codec/encodable_value.h>
#include <codec/method_call.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumaret {

// Answers the secure-storage channel's method calls from the keychain.
class SecureStorageHandler {
public:
    explicit SecureStorageHandler(KeychainStore& store) : _store(store) {}

    // The answer value; nullopt for a method this channel does not know. Throws KeychainError
    // (bad arguments included).
    QCoro::Task<std::optional<EncodableValue>> handle(MethodCall call);

private:
    KeychainStore& _store;
};

} // namespace lumaret
