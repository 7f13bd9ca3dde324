#pragma once

// The permissions plug-in's channel. A desktop program holds every permission it can ask for.
namespace lumaret::permissions {

inline constexpr const char* kChannel = "com.lumaret/permissions";
// {permission} -> text status.
inline constexpr const char* kCheckStatus = "checkStatus";
// {permissions: [text]} -> map of permission to text status.
inline constexpr const char* kRequest = "request";
inline constexpr const char* kArgPermission = "permission";
inline constexpr const char* kArgPermissions = "permissions";
inline constexpr const char* kGranted = "granted";

} // namespace lumaret::permissions
