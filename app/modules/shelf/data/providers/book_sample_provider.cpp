/*
 * Builds a book's sample page addresses and checks one address. The check tries HEAD first, then a
 * headers-only GET if HEAD throws, on one new client with the sample time limits and the
 * provider's shared cancel token.
 */
#include "modules/shelf/data/providers/book_sample_provider.h"

#include "modules/shelf/data/services/book_content_urls.h"

#include "platform/http/http_client.h"

#include <QDebug>

namespace lumaret {

namespace {

// Apart from these three settings the client takes default options, and a new one is built for
// each check.
HttpClient plainClient() {
    BaseOptions options;
    options.sendTimeout = BookSampleProvider::kLimit;
    options.receiveTimeout = BookSampleProvider::kLimit;
    options.responseType = ResponseType::Bytes;
    return HttpClient(options);
}

} // namespace

QStringList BookSampleProvider::sampleUrls(const QString& code) {
    QStringList urls;
    if (code.isEmpty())
        return urls;
    // Page numbers are zero-padded to four digits, so page 3 gives ".0003_B.jpg".
    for (int page = 1; page <= kPageCount; ++page)
        urls << BookContentUrls::pageImageUrl(code,
                                              QStringLiteral(".%1_B.jpg").arg(page, 4, 10, QLatin1Char('0')));
    return urls;
}

QCoro::Task<bool> BookSampleProvider::isSampleAvailable(QString url) const {
    if (url.isEmpty())
        co_return false;
    const HttpClient client = plainClient();
    RequestOptions options;
    options.cancelToken = _cancel;
    try {
        QCoro::Task<HttpResponse> head = client.head(url, options);
        const HttpResponse answer = co_await std::move(head);
        // Only a thrown error reaches the GET below; a HEAD that answers with another status ends
        // the check here.
        co_return answer.statusCode == 200;
    } catch (const HttpException& error) {
        // A cancelled check answers false at once rather than trying GET.
        if (error.type() == HttpErrorType::Cancel)
            co_return false;
        qDebug() << "sample check: HEAD failed," << httpErrorTypeName(error.type()) << "- trying GET";
    } catch (...) {
        qDebug() << "sample check: HEAD failed - trying GET";
    }
    // The status is the whole answer: the body of a page image (or of a server that never ends
    // it) is not read at all.
    options.headersOnly = true;
    try {
        QCoro::Task<HttpResponse> get = client.get(url, options);
        const HttpResponse answer = co_await std::move(get);
        co_return answer.statusCode == 200;
    } catch (const HttpException& error) {
        if (error.type() != HttpErrorType::Cancel)
            qDebug() << "sample check: GET failed," << httpErrorTypeName(error.type());
    } catch (...) {
        qDebug() << "sample check: GET failed";
    }
    // Reached only when the GET also threw.
    co_return false;
}

} // namespace lumaret
