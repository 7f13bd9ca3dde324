/*
 * Turns a request's own options plus the client's BaseOptions into one resolved request and builds
 * its address. uri() reads baseUrl and the merged query list, so it gives the final address only
 * after resolved() has filled them. The address is joined from base and path as plain strings,
 * then the percent-encoded query pairs are appended after any query the path already carried.
 */
#include "platform/http/request_options.h"

namespace lumaret {

namespace {

// The scheme check ignores case; only http and https count as absolute, so any other scheme in the
// path is joined onto the base.
bool isAbsoluteAddress(const QString& path) {
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString joinAddress(const QString& base, const QString& path) {
    if (base.isEmpty() || isAbsoluteAddress(path))
        return path;
    if (path.isEmpty())
        return base;
    const bool baseSlash = base.endsWith(QLatin1Char('/'));
    const bool pathSlash = path.startsWith(QLatin1Char('/'));
    if (baseSlash && pathSlash)
        return base + path.mid(1);
    if (!baseSlash && !pathSlash && !path.startsWith(QLatin1Char('?')))
        return base + QLatin1Char('/') + path;
    return base + path;
}

} // namespace

QUrl RequestOptions::uri() const {
    QUrl url(joinAddress(baseUrl.value_or(QString()), path), QUrl::TolerantMode);
    if (queryParameters.isEmpty())
        return url;
    // Encoded by hand: QUrlQuery would leave "+" bare, which servers read as a blank.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [name, value] : queryParameters) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    return url;
}

QString RequestOptions::loggableUrl() const {
    return uri().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

RequestOptions RequestOptions::resolved(const BaseOptions& base) const {
    RequestOptions out = *this;
    if (!out.baseUrl)
        out.baseUrl = base.baseUrl;
    // The client's pairs come first, then the request's own; a name present in both is sent twice,
    // not replaced.
    out.queryParameters = base.queryParameters + queryParameters;
    if (!out.connectTimeout)
        out.connectTimeout = base.connectTimeout;
    if (!out.sendTimeout)
        out.sendTimeout = base.sendTimeout;
    if (!out.receiveTimeout)
        out.receiveTimeout = base.receiveTimeout;
    HttpHeaders headerSet = base.headers;
    headerSet.merge(headers);
    out.headers = headerSet;
    if (!out.contentType)
        out.contentType = base.contentType;
    // A Content-Type header from either side overrides the contentType option, even one the
    // request set explicitly.
    if (out.headers.contains(QStringLiteral("Content-Type")))
        out.contentType = out.headers.value(QStringLiteral("Content-Type"));
    if (!out.responseType)
        out.responseType = base.responseType;
    // Falls back to the client's validator, then to defaultValidateStatus, so a resolved request
    // always has a validator.
    if (!out.validateStatus)
        out.validateStatus =
            base.validateStatus ? base.validateStatus : StatusValidator(defaultValidateStatus);
    if (!out.persistentConnection)
        out.persistentConnection = base.persistentConnection;
    if (!out.maxBytes)
        out.maxBytes = base.maxBytes;
    if (!out.minimumRateBytes)
        out.minimumRateBytes = base.minimumRateBytes;
    if (!out.minimumRateWindow)
        out.minimumRateWindow = base.minimumRateWindow;
    // On a key present in both maps, the request's extra value replaces the client's.
    QVariantMap extraValues = base.extra;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        extraValues.insert(it.key(), it.value());
    out.extra = extraValues;
    return out;
}

} // namespace lumaret
