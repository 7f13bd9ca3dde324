/*
 * Builds the claim dialog's two requests and sends both with Credentials::BearerWithoutRenewal, so
 * a refused token comes back to the caller instead of being renewed. The order look-up passes its
 * filters and the code as query parameters. The claim is a POST whose JSON body holds only the
 * code.
 */
#include "modules/auth/data/providers/claim_book_provider.h"

#include "core/api/endpoints.h"
#include "platform/http/request_options.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumaret {

QCoro::Task<ApiAnswer> ClaimBookProvider::lookUpOrder(const QString& code) const {
    RequestOptions options;
    options.path = mainApi(Endpoints::orderLookUp());
    // The field admits only letters and digits, but the code still travels percent-encoded.
    options.queryParameters = {{QStringLiteral("f08"), QStringLiteral("2")},
                               {QStringLiteral("f07"), QStringLiteral("2")},
                               {QStringLiteral("f02"), code}};
    return send(std::move(options), Credentials::BearerWithoutRenewal);
}

QCoro::Task<ApiAnswer> ClaimBookProvider::claimFreeCode(const QString& code) const {
    RequestOptions options;
    // The JSON type is given both as a header and as contentType, the same pairing changePassword
    // and registerUser use.
    options.method = "POST";
    options.path = mainApi(Endpoints::claimFreeCode());
    options.headers.set(QStringLiteral("accept"), QStringLiteral("application/json"));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.contentType = QStringLiteral("application/json");
    options.body = RequestBody::json(QJsonDocument(QJsonObject{{QStringLiteral("code"), code}}));
    return send(std::move(options), Credentials::BearerWithoutRenewal);
}

} // namespace lumaret
