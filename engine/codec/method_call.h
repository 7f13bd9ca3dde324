#pragma once

#include "encodable_value.h"

#include <string>

namespace lumaret {

// A call through a method channel: the method's name and its one argument value.
struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

} // namespace lumaret
