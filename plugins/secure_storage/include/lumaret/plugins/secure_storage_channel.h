#pragma once

// What the application and the secure-storage plug-in say to each other. Values are UTF-8 text.
namespace lumaret::secure_storage {

inline constexpr const char* kChannel = "com.lumaret/secure_storage";

// Methods. Arguments are a map; "key" names the entry, "value" is the text to keep.
inline constexpr const char* kRead = "read";           // {key} -> text, or null when absent
inline constexpr const char* kWrite = "write";         // {key, value} -> null
inline constexpr const char* kDelete = "delete";       // {key} -> null (an absent key is no error)
inline constexpr const char* kDeleteAll = "deleteAll"; // {} -> null: every entry this app keeps
inline constexpr const char* kArgKey = "key";
inline constexpr const char* kArgValue = "value";

// Error codes of the error envelope.
inline constexpr const char* kErrorUnavailable = "unavailable"; // no secure store is reachable
inline constexpr const char* kErrorAccessDenied = "access_denied";
inline constexpr const char* kErrorBadArguments = "bad_arguments";
inline constexpr const char* kErrorFailed = "failed";

} // namespace lumaret::secure_storage
