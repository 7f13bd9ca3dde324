#pragma once

#include <codec/method_call.h>

#include <cstdint>
#include <optional>

namespace lumaret {

// Reading a method call's map of named arguments, as the plug-in handlers do.
class MethodArguments {
public:
    // The argument under `name`, or nullptr when the arguments are not a map or lack it.
    static const EncodableValue* argument(const MethodCall& call, const char* name) {
        const auto* map = call.arguments.getIf<EncodableMap>();
        if (!map)
            return nullptr;
        auto it = map->find(EncodableValue(name));
        return it == map->end() ? nullptr : &it->second;
    }

    // A 32- or 64-bit integer; nothing for any other value.
    static std::optional<long long> integer(const EncodableValue* value) {
        if (!value)
            return std::nullopt;
        if (const auto* i = value->getIf<int32_t>())
            return *i;
        if (const auto* l = value->getIf<int64_t>())
            return *l;
        return std::nullopt;
    }

    // A double or an integer.
    static std::optional<double> number(const EncodableValue* value) {
        if (!value)
            return std::nullopt;
        if (const auto* d = value->getIf<double>())
            return *d;
        if (auto i = integer(value))
            return static_cast<double>(*i);
        return std::nullopt;
    }
};

} // namespace lumaret
