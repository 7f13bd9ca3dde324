/*
 * Holds one book's JSON record and derives the detail page's values from it through BookRecord,
 * using placeholder texts when a field is empty. The constructor works out the sample addresses
 * from the code. With none, sample is Unavailable at once; otherwise a single check of the first
 * address runs through the provider and sets sample when it answers. That check is a static
 * coroutine holding a QPointer and its own shared provider, so it keeps the provider alive by
 * itself and writes nothing once the controller is gone. showsSample and sampleButtonEnabled
 * combine the addresses, the digital flag and the sample state.
 */
#include "modules/shelf/presentation/controllers/book_detail_controller.h"

#include "core/constants/app_config.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/providers/book_sample_provider.h"

#include "platform/async/fire_and_forget.h"

#include <QJsonArray>

namespace lumaret {

namespace {

// Placeholder texts for an empty title, author or description.
const QString kNoTitle = QStringLiteral("ไม่ระบุชื่อ");
const QString kNoAuthor = QStringLiteral("ไม่ระบุผู้แต่ง");
const QString kNoDescription = QStringLiteral("ไม่มีข้อมูลรายละเอียดสำหรับหนังสือเล่มนี้...");

} // namespace

BookDetailController::BookDetailController(QJsonObject book, QObject* parent)
    : BookDetailController(std::move(book), std::make_unique<BookSampleProvider>(), parent) {}

// A null provider is replaced with a new one, so _provider is never null; the destructor calls
// through it without a check.
BookDetailController::BookDetailController(QJsonObject book, std::unique_ptr<BookSampleProvider> provider,
                                           QObject* parent)
    : QObject(parent), _book(std::move(book)),
      _provider(provider ? std::move(provider) : std::make_unique<BookSampleProvider>()) {
    _previewImageUrls = BookSampleProvider::sampleUrls(code());
    if (_previewImageUrls.isEmpty()) {
        sample.set(Sample::Unavailable);
        return;
    }
    // Only the first address is checked; its answer stands for the whole sample.
    fireAndForget(check(this, _provider, _previewImageUrls.first()), QStringLiteral("sample check"));
}

// The provider may outlive the controller while check still holds it; cancel is called on it here,
// and check then finds self null and sets nothing.
BookDetailController::~BookDetailController() {
    _provider->cancel();
}

// The provider comes in as a shared pointer so it stays alive across the await even after the
// destructor has run.
QCoro::Task<> BookDetailController::check(QPointer<BookDetailController> self,
                                          std::shared_ptr<BookSampleProvider> provider, QString url) {
    QCoro::Task<bool> asked = provider->isSampleAvailable(std::move(url));
    const bool available = co_await std::move(asked);
    if (!self)
        co_return;
    self->sample.set(available ? Sample::Available : Sample::Unavailable);
}

QString BookDetailController::title() const {
    const QString title = BookRecord(_book).title();
    return title.isEmpty() ? kNoTitle : title;
}

QString BookDetailController::author() const {
    const QString author = BookRecord(_book).authorName();
    return author.isEmpty() ? kNoAuthor : author;
}

QString BookDetailController::description() const {
    const QString description = BookRecord(_book).description();
    return description.isEmpty() ? kNoDescription : description;
}

QString BookDetailController::code() const {
    return BookRecord(_book).code();
}

QString BookDetailController::coverUrl() const {
    return AppConfig::getBookCoverUrl(code());
}

// Reads the top-level q58t055 value, falling back to the one inside the q58t050 object when it is
// absent or null. Anything other than an array gives false. The book is digital when any element's
// q58t030 object has f02 equal to "Digital Book"; elements without such an object are passed over.
bool BookDetailController::isDigital(const QJsonObject& book) {
    QJsonValue links = book.value(QLatin1String("q58t055"));
    if (links.isUndefined() || links.isNull())
        links = book.value(QLatin1String("q58t050")).toObject().value(QLatin1String("q58t055"));
    if (!links.isArray())
        return false;
    for (const QJsonValue& link : links.toArray()) {
        const QJsonValue category = link.toObject().value(QLatin1String("q58t030"));
        if (category.isObject() &&
            category.toObject().value(QLatin1String("f02")) == QLatin1String("Digital Book"))
            return true;
    }
    return false;
}

bool BookDetailController::isDigital() const {
    return isDigital(_book);
}

// A pending check counts as shown. Unlike the button, the section is hidden for a digital book.
bool BookDetailController::showsSample() const {
    return !_previewImageUrls.isEmpty() && !isDigital() && sample.value() != Sample::Unavailable;
}

bool BookDetailController::sampleButtonEnabled() const {
    return !_previewImageUrls.isEmpty() && sample.value() != Sample::Unavailable;
}

} // namespace lumaret
