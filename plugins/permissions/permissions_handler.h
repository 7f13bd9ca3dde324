#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>

#include <optional>

namespace lumaret {

// Answers the permissions channel: on the desktop every permission (camera, microphone,
// notifications, storage) is granted.
class PermissionsHandler {
public:
    std::optional<EncodableValue> handle(const MethodCall& call) const;
};

} // namespace lumaret
