/*
 * Sends secure-storage method calls to KeychainStore. Arguments are checked by textArgument, which
 * throws a bad_arguments KeychainError. Store failures pass up as exceptions, and unknown methods
 * yield nullopt.
 */
#include "secure_storage_handler.h"

#include "keychain_error.h"
#include "lumaret/plugins/secure_storage_channel.h"

#include <QString>

namespace lumaret {

namespace {
// A text argument; keys must be one non-empty line (the index keeps one name per line).
QString textArgument(const EncodableValue& arguments, const char* name, bool isKey) {
    const auto* map = std::get_if<EncodableMap>(&arguments.variant());
    if (map) {
        auto it = map->find(EncodableValue(std::string(name)));
        if (it != map->end()) {
            if (const auto* text = std::get_if<std::string>(&it->second.variant())) {
                const QString value = QString::fromStdString(*text);
                // Values may be any text, even empty. Keys also refuse a NUL character, so a key
                // of "a\nb" throws "missing or invalid argument: key".
                if (!isKey || (!value.isEmpty() && !value.contains(QLatin1Char('\n')) &&
                               !value.contains(QLatin1Char('\r')) && !value.contains(QChar(0))))
                    return value;
            }
        }
    }
    throw KeychainError(QString::fromLatin1(secure_storage::kErrorBadArguments),
                        QStringLiteral("missing or invalid argument: ") + QString::fromLatin1(name));
}
} // namespace

QCoro::Task<std::optional<EncodableValue>> SecureStorageHandler::handle(MethodCall call) {
    // This reference points into call, the coroutine's own copy of its parameter, so it stays
    // valid across the co_awaits below.
    const std::string& method = call.method;
    if (method == secure_storage::kRead) {
        const std::optional<QString> value =
            co_await _store.read(textArgument(call.arguments, secure_storage::kArgKey, true));
        // An absent entry is answered with a null value, not an error.
        if (!value)
            co_return EncodableValue();
        co_return EncodableValue(value->toStdString());
    }
    if (method == secure_storage::kWrite) {
        // The key is read first, so a call missing both arguments reports the key.
        const QString key = textArgument(call.arguments, secure_storage::kArgKey, true);
        const QString value = textArgument(call.arguments, secure_storage::kArgValue, false);
        co_await _store.write(key, value);
        co_return EncodableValue();
    }
    if (method == secure_storage::kDelete) {
        co_await _store.remove(textArgument(call.arguments, secure_storage::kArgKey, true));
        co_return EncodableValue();
    }
    if (method == secure_storage::kDeleteAll) {
        co_await _store.removeAll();
        co_return EncodableValue();
    }
    // An unknown name gives nullopt, which the caller turns into a not-implemented reply.
    co_return std::nullopt;
}

} // namespace lumaret
