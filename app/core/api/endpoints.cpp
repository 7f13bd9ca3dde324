/*
 * Builds the store's book-list path at each call: the clock's current year plus 543, the
 * Buddhist-era year, fills endYear.
 */
#include "core/api/endpoints.h"

#include "platform/async/clock.h"

namespace lumaret {

QString Endpoints::showBook() {
    const int buddhistYear = Clock::current().now().date().year() + 543;
    return QStringLiteral(
               "/q58/v1/"
               "q58i050?page=1&limit=200&startYear=2540&endYear=%1&status_filter=true&filter_cart=false")
        .arg(buddhistYear);
}

} // namespace lumaret
