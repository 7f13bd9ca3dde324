#pragma once

#include "codec/encodable_value.h"

#include <lumaret/engine.h>

#include <memory>
#include <string>

namespace lumaret {

// The answer a plug-in owes to one method call. Copies share one answer: the first success,
// error or notImplemented goes out and later ones are ignored. When the last copy goes away
// unanswered, the caller gets "not implemented" instead of waiting forever.
class MethodResult {
public:
    MethodResult(LumaretMessengerRef messenger, LumaretMessageResponseHandleRef handle);

    void success(const EncodableValue& value = {}) const;
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace lumaret
