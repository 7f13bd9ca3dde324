/*
 * Keeps the wishlist rows read through DbHelper in interestedBooks, paged by pageIndex and
 * itemsPerPage. It also holds a set of selected book codes and a note. Adds and deletes go through
 * DbHelper and then reload the whole list with startLoad; outcomes are reported in bottom snack
 * bars. The inquiry text, built from the selection and the note, goes to LineChannelService, and
 * the note is cleared only once that hand-over succeeds. Each coroutine holds a QPointer and
 * checks it after its awaits.
 */
#include "modules/wishlist/presentation/controllers/wishlist_controller.h"

#include "core/storage/app_prefs.h"
#include "core/storage/db_helper.h"
#include "core/utils/line_channel_service.h"
#include "modules/commerce/presentation/widgets/shop_icon.h"
#include "modules/shelf/data/models/book_record.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/snackbar_view.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QSysInfo>

namespace lumaret {

namespace {

const QString kUntitled = QStringLiteral("ไม่ระบุชื่อ");
const QString kFailedTitle = QStringLiteral("ล้มเหลว");
const QColor kFailedRed(0xE5, 0x39, 0x35);

// The icon is optional: an empty name shows a snack bar with no icon.
void showSnack(const QString& title, const QString& message, const QColor& background,
               const QString& icon = {}) {
    SnackbarOptions options;
    if (!icon.isEmpty())
        options.icon = ShopIcon::make(icon, Qt::white, SnackbarView::kIconSize);
    options.title = title;
    options.message = message;
    options.position = SnackPosition::Bottom;
    options.background = background;
    options.foreground = Qt::white;
    NavigationService::current().showSnackbar(options);
}

// The stored profile, or nullopt when there is none (or no preferences yet).
std::optional<QString> storedProfile() {
    // Preferences may not be registered yet; callers then treat the user as unknown.
    if (!Registry::instance().isRegistered<AppPrefs>())
        return std::nullopt;
    return registered<AppPrefs>().userJson();
}

QJsonObject profileObject(const QString& text) {
    // Invalid JSON, or JSON that is not an object, gives an empty object, so every lookup returns
    // undefined.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

void WishlistController::onInit() {
    startLoad();
}

void WishlistController::onClose() {
    noteText.set(QString());
}

void WishlistController::startLoad() {
    // Callers never wait for the reload; add and delete call this after their changes.
    fireAndForget(loadInterestedBooks(), QStringLiteral("wishlist load"));
}

QCoro::Task<> WishlistController::loadInterestedBooks() {
    QPointer<WishlistController> self(this);
    isLoading.set(true);
    // Every load, including the reload after an add or delete, returns to the first page.
    pageIndex.set(0);
    try {
        QCoro::Task<QList<QVariantMap>> query = DbHelper::instance().queryAllInterestedBooks();
        const QList<QVariantMap> rows = co_await std::move(query);
        if (!self)
            co_return;
        QList<InterestedBook> books;
        books.reserve(rows.size());
        for (const QVariantMap& row : rows)
            books.append(InterestedBook::fromMap(row));
        // A successful load clears an error left by an earlier one.
        loadError.set(QString());
        interestedBooks.set(std::move(books));
    } catch (const std::exception& error) {
        // At start-up no window shows the snack bar yet: the page shows loadError whenever it opens.
        if (self) {
            loadError.set(QString::fromUtf8(error.what()));
            showSnack(QStringLiteral("Error"),
                      QStringLiteral("Failed to load the wishlist: ") + QString::fromUtf8(error.what()),
                      QColor(0xD3, 0x2F, 0x2F));
        }
    }
    // Cleared after both success and a caught failure, but only while the controller still exists.
    if (self)
        isLoading.set(false);
}

QCoro::Task<> WishlistController::addInterestedBook(QJsonObject book) {
    QPointer<WishlistController> self(this);
    const BookRecord record(book);
    InterestedBook row;
    row.bookId = record.code();
    // A missing or null "f04" gives the placeholder. A present value goes through record.title(),
    // even when it is empty.
    row.bookName = book.contains(QStringLiteral("f04")) && !book.value(QStringLiteral("f04")).isNull()
                       ? record.title()
                       : kUntitled;
    // Without a stored profile, userId and username stay empty.
    if (const std::optional<QString> profile = storedProfile()) {
        const QJsonObject user = profileObject(*profile);
        row.userId = BookRecord::textOf(user.value(QStringLiteral("f01")));
        const QJsonValue email = user.value(QStringLiteral("f04"));
        // The profile's "f04" is preferred; "username" is used only when "f04" is missing or null.
        row.username = !email.isUndefined() && !email.isNull()
                           ? BookRecord::textOf(email)
                           : BookRecord::textOf(user.value(QStringLiteral("username")));
    }
    // Nothing reads the device value back; the machine's own id keeps it stable across runs.
    row.deviceId = QString::fromLatin1(QSysInfo::machineUniqueId());
    // The time comes from Clock::current(), not from QDateTime directly, and is formatted in local
    // time.
    row.createDate = Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    qint64 id = -1;
    try {
        QCoro::Task<qint64> insert = DbHelper::instance().insertInterestedBook(row.toMap());
        id = co_await std::move(insert);
    } catch (const std::exception& error) {
        qDebug().noquote() << "wishlist: book not added:" << error.what();
        if (self)
            showSnack(kFailedTitle, addFailedMessage(row.bookName), kFailedRed);
        co_return;
    }
    if (!self)
        co_return;
    // An id of -1 from the insert is treated as the book already being in the table, so a notice
    // is shown and the list is not reloaded.
    if (id == -1) {
        showSnack(QStringLiteral("แจ้งเตือน"), QStringLiteral("หนังสือเล่มนี้อยู่ในรายการที่คุณสนใจอยู่แล้ว"),
                  QColor(0xFF, 0xA0, 0x00), QStringLiteral("info"));
        co_return;
    }
    showSnack(QStringLiteral("สำเร็จ"),
              QStringLiteral("เพิ่ม \"") + row.bookName + QStringLiteral("\" ในรายการที่คุณสนใจแล้ว"),
              QColor(0x43, 0xA0, 0x47), QStringLiteral("check_circle"));
    // The list is reloaded so the new row, with its assigned id, appears.
    startLoad();
}

int WishlistController::totalPages() const {
    const auto rows = interestedBooks.value().size();
    // Rounds up. Example: 25 rows at 10 per page gives (25 + 9) / 10 = 3 pages, and 0 rows gives
    // 0.
    return static_cast<int>((rows + itemsPerPage - 1) / itemsPerPage);
}

QList<InterestedBook> WishlistController::paginatedBooks() const {
    const QList<InterestedBook>& rows = interestedBooks.value();
    const qsizetype start = static_cast<qsizetype>(pageIndex.value()) * itemsPerPage;
    // A page past the end gives an empty list, and mid clips the last page. Example: start 20 of
    // 25 rows returns 5.
    if (start < 0 || start >= rows.size())
        return {};
    return rows.mid(start, itemsPerPage);
}

void WishlistController::nextPage() {
    // With no rows, totalPages() - 1 is -1, so the index never moves.
    if (pageIndex.value() < totalPages() - 1)
        pageIndex.set(pageIndex.value() + 1);
}

void WishlistController::previousPage() {
    if (pageIndex.value() > 0)
        pageIndex.set(pageIndex.value() - 1);
}

bool WishlistController::isSelected(const QString& bookCode) const {
    return selectedBookIds.value().contains(bookCode);
}

void WishlistController::toggleSelection(const QString& bookCode) {
    selectedBookIds.update([&](QSet<QString>& codes) {
        // remove returns false when the code was not selected; only then is it inserted.
        if (!codes.remove(bookCode))
            codes.insert(bookCode);
    });
}

void WishlistController::toggleSelectAll() {
    const QList<InterestedBook>& rows = interestedBooks.value();
    // Compares counts only. When as many codes are selected as there are rows, the call clears the
    // selection instead.
    if (selectedBookIds.value().size() == rows.size()) {
        clearSelection();
        return;
    }
    QSet<QString> all;
    for (const InterestedBook& row : rows)
        all.insert(row.bookId);
    selectedBookIds.set(std::move(all));
}

void WishlistController::clearSelection() {
    selectedBookIds.set({});
}

QCoro::Task<> WishlistController::deleteSelected() {
    if (selectedBookIds.value().isEmpty())
        co_return;
    QPointer<WishlistController> self(this);
    // Copied so that changes to the selection during the awaits do not alter the loop.
    const QSet<QString> codes = selectedBookIds.value();
    QSet<QString> deleted;
    try {
        // Deletes one code at a time, awaiting each, and records in deleted only those that
        // finished.
        for (const QString& code : codes) {
            QCoro::Task<int> removal = DbHelper::instance().deleteInterestedBook(code);
            co_await std::move(removal);
            if (!self)
                co_return;
            deleted.insert(code);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "wishlist: selection not deleted:" << error.what();
        if (!self)
            co_return;
        // What is still in the table stays selected, so the user can try again on the same books.
        selectedBookIds.update([&](QSet<QString>& selected) { selected.subtract(deleted); });
        // Reloads only if at least one row is gone; otherwise the list on screen is still right.
        if (!deleted.isEmpty())
            startLoad();
        showSnack(kFailedTitle, deleteFailedMessage(), kFailedRed);
        co_return;
    }
    // On success the snack bar counts the codes asked for, not the rows the database removed.
    clearSelection();
    startLoad();
    showSnack(QStringLiteral("สำเร็จ"),
              QStringLiteral("ลบรายการที่เลือก ") + QString::number(codes.size()) + QStringLiteral(" รายการแล้ว"),
              QColor(0x32, 0x32, 0x32));
}

QString WishlistController::addFailedMessage(const QString& bookName) {
    return QStringLiteral("เพิ่ม \"") + bookName + QStringLiteral("\" ในรายการที่คุณสนใจไม่สำเร็จ");
}

QString WishlistController::deleteFailedMessage() {
    return QStringLiteral("ลบรายการที่เลือกไม่สำเร็จ");
}

QString WishlistController::customerName() {
    const std::optional<QString> profile = storedProfile();
    // Keys are tried in order, "f02", "name", "username", and the first that is present and not
    // null wins. No profile gives "Guest", and no usable key gives "User".
    if (!profile || profile->isEmpty())
        return QStringLiteral("Guest");
    const QJsonObject user = profileObject(*profile);
    for (const QString& key : {QStringLiteral("f02"), QStringLiteral("name"), QStringLiteral("username")}) {
        const QJsonValue value = user.value(key);
        if (!value.isUndefined() && !value.isNull())
            return BookRecord::textOf(value);
    }
    return QStringLiteral("User");
}

QString WishlistController::inquiryText() const {
    // An empty selection gives empty text, which sendInquiryToLine takes as nothing to send.
    if (selectedBookIds.value().isEmpty())
        return {};
    QString text = QStringLiteral("รหัสลูกค้า : ") + customerName() + QStringLiteral("\nสอบถามข้อมูลหนังสือ\n");
    // Rows follow the list's order. A selected code with no row in the list does not appear.
    for (const InterestedBook& row : interestedBooks.value()) {
        if (isSelected(row.bookId))
            text +=
                QStringLiteral("- ") + row.bookId + QStringLiteral(" : ") + row.bookName + QLatin1Char('\n');
    }
    const QString note = noteText.value().trimmed();
    // The trimmed note is added after a blank line; a note of only spaces adds nothing.
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    return text;
}

void WishlistController::sendInquiryToLine() {
    const QString text = inquiryText();
    if (text.isEmpty())
        return;
    fireAndForget(handOver(text), QStringLiteral("wishlist inquiry"));
}

QCoro::Task<> WishlistController::handOver(QString text) {
    QPointer<WishlistController> self(this);
    QCoro::Task<bool> sending = LineChannelService::sendText(std::move(text));
    const bool handedOver = co_await std::move(sending);
    // When the hand-over fails, the note is kept so the user can send it again.
    if (self && handedOver)
        noteText.set(QString());
}

} // namespace lumaret
