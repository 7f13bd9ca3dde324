#pragma once

#include "encodable_value.h"

#include <optional>
#include <string>

namespace lumaret {

// The error half of a reply envelope.
struct MethodError {
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// The answer to a method call: either a success value or an error.
struct MethodEnvelope {
    bool success = true;
    EncodableValue value; // when success
    MethodError error;    // when !success

    static MethodEnvelope ofSuccess(EncodableValue v) {
        MethodEnvelope e;
        e.value = std::move(v);
        return e;
    }
    static MethodEnvelope ofError(std::string code, std::optional<std::string> message = std::nullopt,
                                  EncodableValue details = {}) {
        MethodEnvelope e;
        e.success = false;
        e.error = MethodError{std::move(code), std::move(message), std::move(details)};
        return e;
    }
};

} // namespace lumaret
