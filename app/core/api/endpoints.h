#pragma once

#include <QString>

namespace lumaret {

// Every request path of the book service, in one place; the providers, the token refresh and the
// remote configuration put them behind the base URL.
class Endpoints {
public:
    // Account (the sign-in, the session's own calls, registration and password reset).
    static QString login() { return QStringLiteral("/k47/v1/login"); }
    static QString refreshToken() { return QStringLiteral("/k47/v1/refresh_token"); }
    static QString myUser() { return QStringLiteral("/k47/v1/myuser"); }
    static QString deleteAccount() { return QStringLiteral("/k47/v1/delete-account"); }
    // The registration call. (`register` itself is a reserved word of the language.)
    static QString registerPath() { return QStringLiteral("/k47/v1/register"); }
    static QString resetPassword() { return QStringLiteral("/k47/v1/reset_password"); }
    static QString changePassword() { return QStringLiteral("/k47/v1/forgot_password"); }

    // The user's shelf.
    static QString myShelf() { return QStringLiteral("/q58/v1/q58i075-my-shelf"); }
    static QString myEbooks() { return QStringLiteral("/q58/v1/q58i075-my-ebooks"); }
    static QString addToShelf() { return QStringLiteral("/q58/v1/q58i075-add-to-shelf"); }

    // The shelf screens' book lists and categories.
    static QString bestSellers() { return QStringLiteral("/q58/v1/ebook/bestseller"); }
    static QString catalogue() { return QStringLiteral("/q58/v1/q58i050"); }
    static QString categories() { return QStringLiteral("/q58/v1/q58i030"); }

    // Orders and claim codes.
    static QString orderLookUp() { return QStringLiteral("/q58/v1/q58i080"); }
    static QString claimFreeCode() { return QStringLiteral("/q58/v1/q58i075_claim_free_code"); }

    // The store's book list with the year range up to the current Buddhist-era year; its
    // provider arrives with the store screens.
    static QString showBook();

    // The remote configuration document, always on the default host.
    static QString remoteConfig() { return QStringLiteral("/config/app_config.json"); }
};

} // namespace lumaret
