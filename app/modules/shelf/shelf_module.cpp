#include "modules/shelf/shelf_module.h"

#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/providers/shelf_api_provider.h"
#include "modules/shelf/data/repositories/shelf_repository.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "modules/shelf/presentation/pages/my_digital_shelf_page.h"
#include "modules/shelf/presentation/pages/my_shelf_page.h"
#include "modules/shelf/presentation/pages/shelf_page.h"

#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// TEMPORARY: stands in for the reading page until it is built; names the book and goes back.
class ReaderStandInPage : public QWidget {
public:
    ReaderStandInPage(const QJsonObject& book, bool forceLandscape) {
        setObjectName(QStringLiteral("readerStandIn"));
        auto* column = new QVBoxLayout(this);
        column->addStretch();
        auto* title = new QLabel(this);
        title->setObjectName(QStringLiteral("title"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setText(BookRecord(book).title() +
                       (forceLandscape ? QStringLiteral(" (landscape)") : QString()));
        column->addWidget(title);
        auto* back = new QPushButton(QStringLiteral("←"), this);
        back->setObjectName(QStringLiteral("back"));
        connect(back, &QPushButton::clicked, this, [] { NavigationService::current().back(); });
        column->addWidget(back, 0, Qt::AlignCenter);
        column->addStretch();
    }
};

} // namespace

void ShelfModule::bindShelf() {
    // A controller already registered (another shelf route is open) is shared as it is.
    Registry::instance().lazyPut<ShelfController>([] {
        return std::make_unique<ShelfController>(
            std::make_unique<ShelfRepository>(std::make_unique<ShelfApiProvider>()));
    });
}

QCoro::Task<> ShelfModule::openReader(QJsonObject book, bool forceLandscape) {
    // TEMPORARY: the reading page replaces the stand-in here.
    QCoro::Task<QVariant> closed =
        NavigationService::current().pushForResult(new ReaderStandInPage(book, forceLandscape));
    co_await std::move(closed);
}

QWidget* ShelfModule::wishlistPage() {
    // TEMPORARY: the wishlist page replaces this plain page.
    return new QLabel(QStringLiteral("/wishlist"));
}

std::vector<RouteEntry> ShelfModule::routes() {
    std::vector<RouteEntry> entries;
    entries.push_back({QStringLiteral("/shelf"),
                       [](const RouteSettings&) -> QWidget* { return new MyShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    entries.push_back({QStringLiteral("/digital_shelf"),
                       [](const RouteSettings&) -> QWidget* { return new MyDigitalShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    entries.push_back({QStringLiteral("/home"),
                       [](const RouteSettings&) -> QWidget* { return new ShelfPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    entries.push_back({QStringLiteral("/wishlist"),
                       [](const RouteSettings&) { return wishlistPage(); },
                       &ShelfModule::bindShelf,
                       {}});
    return entries;
}

} // namespace lumaret
