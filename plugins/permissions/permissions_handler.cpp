/*
 * Reports every permission as granted, whichever one is asked for, and returns nullopt for any
 * other method name.
 */
#include "permissions_handler.h"

#include "lumaret/plugins/permissions_channel.h"

namespace lumaret {

std::optional<EncodableValue> PermissionsHandler::handle(const MethodCall& call) const {
    if (call.method == permissions::kCheckStatus)
        return EncodableValue(permissions::kGranted);
    if (call.method == permissions::kRequest) {
        EncodableMap statuses;
        // Arguments that are not a map, or that lack a permissions list, give an empty map. Each
        // list entry becomes a key, so ["camera", "camera", "mic"] yields {camera: granted, mic:
        // granted}.
        if (const auto* args = std::get_if<EncodableMap>(&call.arguments.variant())) {
            auto it = args->find(EncodableValue(permissions::kArgPermissions));
            if (it != args->end()) {
                if (const auto* list = std::get_if<EncodableList>(&it->second.variant())) {
                    for (const EncodableValue& permission : *list)
                        statuses[permission] = EncodableValue(permissions::kGranted);
                }
            }
        }
        // Made in place: no temporary value to move from and destroy.
        return std::optional<EncodableValue>(std::in_place, std::move(statuses));
    }
    return std::nullopt;
}

} // namespace lumaret
