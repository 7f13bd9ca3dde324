/*
 * Holds per-language hash tables built from ordered translation tables, looks keys up in the
 * current language and fills "%a" placeholders. Language switches notify screens through
 * languageChanged.
 */
#include "core/localization/localization_service.h"

namespace lumaret {

namespace {
const QString kPlaceholder = QStringLiteral("%a");
}

void LocalizationService::init(const std::vector<std::pair<QString, TranslationTable>>& tables,
                               const QString& initialLanguage) {
    _tables.clear();
    _order.clear();
    for (const auto& [language, table] : tables) {
        // operator[] creates the language's table. A language listed twice shares one table, with
        // its later values overwriting the earlier ones, and appears twice in languages().
        QHash<QString, QString>& texts = _tables[language];
        texts.reserve(static_cast<qsizetype>(table.size()));
        for (const auto& [key, value] : table)
            texts.insert(key, value);
        _order.append(language);
    }
    _current = initialLanguage;
}

void LocalizationService::setLanguageChangedCallback(std::function<void(const QLocale&)> callback) {
    _languageChangedCallback = std::move(callback);
}

void LocalizationService::changeLanguage(const QString& code) {
    // The callback runs even when the code is unchanged; only the signal depends on a real change.
    const bool changed = code != _current;
    _current = code;
    if (_languageChangedCallback)
        _languageChangedCallback(QLocale(code));
    if (changed)
        emit languageChanged(code);
}

bool LocalizationService::hasKey(const QString& language, const QString& key) const {
    auto table = _tables.constFind(language);
    return table != _tables.constEnd() && table->contains(key);
}

QString LocalizationService::lookup(const QString& key) const {
    // An unknown language and a missing key both fall back to the key text itself.
    auto table = _tables.constFind(_current);
    if (table == _tables.constEnd())
        return key;
    auto found = table->constFind(key);
    return found == table->constEnd() ? key : *found;
}

QString LocalizationService::text(const QString& key, const QStringList& args) const {
    const QString pattern = lookup(key);
    if (args.isEmpty())
        return pattern;
    QString result;
    result.reserve(pattern.size());
    qsizetype from = 0;
    for (const QString& arg : args) {
        // The search runs in pattern from the end of the last placeholder, never in result.
        // Example: "Page %a of %a" with {"3", "10"} gives "Page 3 of 10". Surplus arguments are
        // dropped, and surplus "%a" stay as written.
        const qsizetype at = pattern.indexOf(kPlaceholder, from);
        if (at < 0)
            break;
        result += QStringView(pattern).mid(from, at - from);
        result += lookup(arg);
        from = at + kPlaceholder.size();
    }
    result += QStringView(pattern).mid(from);
    return result;
}

QMetaObject::Connection LocalizationService::retranslateOn(QObject* context, std::function<void()> apply) {
    apply();
    // Qt ends the connection when context is destroyed.
    return connect(this, &LocalizationService::languageChanged, context,
                   [apply = std::move(apply)] { apply(); });
}

} // namespace lumaret
