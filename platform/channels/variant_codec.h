#pragma once

#include "codec/encodable_value.h"

#include <QVariant>

namespace lumaret {

// Converts between the app's QVariant values and codec values.
//   to the codec: null/invalid, bool, int, uint and qlonglong (as 32- or 64-bit), double, QString,
//   QByteArray, QStringList/QVariantList and QVariantMap/QVariantHash;
//   from the codec: int32 → int, int64 → qlonglong, text → QString, bytes → QByteArray,
//   list → QVariantList, map → QVariantMap (text, number and bool keys as text).
// Anything else throws std::invalid_argument (for values going out) or DecodeError (map keys
// coming in that cannot be text).
class VariantCodec {
public:
    static EncodableValue toEncodable(const QVariant& value);
    static QVariant toVariant(const EncodableValue& value);
};

} // namespace lumaret
