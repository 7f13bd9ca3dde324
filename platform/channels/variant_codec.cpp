/*
 * Converts QVariant values to codec values and back, recursing through lists and maps. Outgoing
 * integers go through integer(), which picks the narrowest width that fits. Incoming map keys go
 * through keyText, so every map comes back as a QVariantMap with text keys. Outgoing values of
 * unsupported types throw std::invalid_argument, which answerCall turns into an "error" reply.
 */
#include "variant_codec.h"

#include "codec/decode_error.h"

#include <QByteArray>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <stdexcept>
#include <type_traits>

namespace lumaret {

namespace {

// For example, 5 is sent as int32 and 3000000000 as int64, so a qlonglong of 5 comes back as an
// int.
EncodableValue integer(qlonglong v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return EncodableValue(static_cast<int32_t>(v));
    return EncodableValue(static_cast<int64_t>(v));
}

// Serves both QVariantMap and QVariantHash, whose iterators expose key() as a QString.
template <class Map> EncodableValue mapOf(const Map& map) {
    EncodableMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.emplace(EncodableValue(it.key().toStdString()), VariantCodec::toEncodable(it.value()));
    return EncodableValue(std::move(out));
}

// For example, int32 key 7 becomes "7" and bool true becomes "true". Keys 1 and "1" both become
// "1", and the later insert replaces the earlier one.
QString keyText(const EncodableValue& key) {
    if (const auto* s = key.getIf<std::string>())
        return QString::fromStdString(*s);
    if (const auto* i = key.getIf<int32_t>())
        return QString::number(*i);
    if (const auto* l = key.getIf<int64_t>())
        return QString::number(*l);
    if (const auto* b = key.getIf<bool>())
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    throw DecodeError("a map key that cannot be text");
}

} // namespace

EncodableValue VariantCodec::toEncodable(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return EncodableValue();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return EncodableValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Every signed type and the narrow unsigned ones fit in qlonglong; a UInt of 4294967295
        // goes out as int64.
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Values above 2^63-1, such as 2^63, cannot be represented by the signed codec integers.
        if (v > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
            throw std::invalid_argument("an unsigned integer too large for the codec");
        return integer(static_cast<qlonglong>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // Float is widened to double, so it comes back as a double.
        return EncodableValue(value.toDouble());
    case QMetaType::QString:
        return EncodableValue(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return EncodableValue(EncodableBytes(bytes.begin(), bytes.end()));
    }
    // A QStringList converts through toList into a list of text values.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        EncodableList list;
        for (const QVariant& item : value.toList())
            list.push_back(toEncodable(item));
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantMap:
        return mapOf(value.toMap());
    case QMetaType::QVariantHash:
        return mapOf(value.toHash());
    default:
        throw std::invalid_argument(std::string("a value of type ") + value.typeName() +
                                    " cannot go through a method channel");
    }
}

QVariant VariantCodec::toVariant(const EncodableValue& value) {
    // The last branch takes whichever alternative the earlier tests did not match, which is the
    // map.
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariant();
            } else if constexpr (std::is_same_v<T, bool>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                return QVariant(static_cast<int>(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return QVariant(static_cast<qlonglong>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QVariant(QString::fromStdString(v));
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return QVariant(
                    QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size())));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QVariantList list;
                list.reserve(static_cast<qsizetype>(v.size()));
                for (const auto& item : v)
                    list.push_back(toVariant(item));
                return list;
            } else {
                // QVariantMap is ordered by key, so the codec map's entry order is not kept.
                QVariantMap map;
                for (const auto& [key, item] : v)
                    map.insert(keyText(key), toVariant(item));
                return map;
            }
        },
        value.variant());
}

} // namespace lumaret
