#include "modules/commerce/presentation/pages/book_detail_link.h"

#include "modules/shelf/data/models/book_record.h"
#include "shared/widgets/back_app_bar.h"

#include "platform/navigation/navigation_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumaret {

QWidget* BookDetailLink::page(const QJsonObject& book) {
    // TEMPORARY: the book detail page joins with the shelf screens; until then the book's title
    // stands on a page with a back bar.
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("bookDetailStandIn"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BackAppBar(page));
    auto* title = new QLabel(BookRecord(book).title(), page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 1);
    return page;
}

void BookDetailLink::open(const QJsonObject& book) {
    NavigationService::current().push(page(book), QStringLiteral("/book_detail"));
}

} // namespace lumaret
