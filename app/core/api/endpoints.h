#pragma once

#include <QString>

namespace lumaret {

// Request paths shared by several providers.
class Endpoints {
public:
    // The store's book list with the year range up to the current Buddhist-era year.
    static QString showBook();
    // The registration call, relative to the registration client's base URL. (`register` itself
    // is a reserved word of the language.)
    static QString registerPath() { return QStringLiteral("/k47/v1/register"); }
};

} // namespace lumaret
