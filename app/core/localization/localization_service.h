#pragma once

#include "core/localization/app_translations.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumaret {

// The runtime localization service: holds the language tables, knows the current language and
// answers key lookups. One per process; screens read it through trKey().
class LocalizationService : public QObject {
    Q_OBJECT
public:
    // Replaces every table (in the given order; the first one is the default) and selects
    // initialLanguage. Does not emit languageChanged: nothing is on screen yet.
    void init(const std::vector<std::pair<QString, TranslationTable>>& tables,
              const QString& initialLanguage);

    // Runs after every language switch with the locale of the new language (start-up points it at
    // the application locale).
    void setLanguageChangedCallback(std::function<void(const QLocale&)> callback);

    // Switches the current table. Emits languageChanged only when the language really changes.
    void changeLanguage(const QString& code);

    QString currentLanguage() const { return _current; }
    // The locale of the current language (the application locale follows it).
    QLocale locale() const { return QLocale(_current); }
    QStringList languages() const { return _order; }
    bool hasKey(const QString& language, const QString& key) const;

    // The text of key in the current language (the key itself when the table lacks it), with each
    // "%a" replaced, first to last, by the next argument. An argument that is a key of the current
    // table is replaced by its text. Inserted arguments are never scanned again, so an argument
    // holding "%a" stays as it is and cannot swallow the arguments that follow it.
    QString text(const QString& key, const QStringList& args = {}) const;

    // Runs apply now and again after every language change while context lives: how a screen keeps
    // its texts in the current language.
    QMetaObject::Connection retranslateOn(QObject* context, std::function<void()> apply);

signals:
    void languageChanged(const QString& code);

private:
    QString lookup(const QString& key) const;

    QHash<QString, QHash<QString, QString>> _tables;
    QStringList _order;
    QString _current;
    std::function<void(const QLocale&)> _languageChangedCallback;
};

} // namespace lumaret
