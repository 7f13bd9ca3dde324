#pragma once

#include <codec/encodable_value.h>
#include <codec/method_call.h>

#include <QLocale>

#include <optional>

namespace lumaret {

// Answers the localization channel from a locale (the system's unless given).
class LocalizationHandler {
public:
    explicit LocalizationHandler(std::optional<QLocale> locale = std::nullopt) : _locale(std::move(locale)) {}

    std::optional<EncodableValue> handle(const MethodCall& call) const;

private:
    QLocale locale() const { return _locale.value_or(QLocale::system()); }

    std::optional<QLocale> _locale;
};

} // namespace lumaret
