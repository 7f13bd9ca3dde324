/*
 * Drives the store screen. It loads the book list into observable fields the page watches and
 * feeds voice results into the search text. It turns a scanned QR code into an order look-up, an
 * activation when paid, and a dialog for each outcome. A generation counter drops late list
 * answers, and QPointer checks after each await stop work on a destroyed controller.
 * isCheckingOrder and _scannerOpen keep scans from overlapping.
 */
#include "modules/commerce/presentation/controllers/store_controller.h"

#include "core/services/speech_to_text.h"
#include "modules/commerce/data/models/order_record.h"
#include "modules/commerce/data/repositories/order_repository.h"
#include "modules/commerce/data/repositories/store_repository.h"
#include "modules/commerce/presentation/controllers/shelf_link.h"
#include "modules/commerce/presentation/widgets/shop_icon.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/navigation_controller.h"
#include "shared/widgets/qr_scanner_page.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"

#include <QPointer>

namespace lumaret {

namespace {

const QString kNotFoundTitle = QStringLiteral("ไม่พบข้อมูล Order");
const QString kFailureTitle = QStringLiteral("เกิดข้อผิดพลาด");
const QString kOk = QStringLiteral("ตกลง");
const QString kClose = QStringLiteral("ปิด");

// Wraps a code in double quotes for the messages, so ABC appears as "ABC".
QString quoted(const QString& code) {
    return QStringLiteral("\"") + code + QStringLiteral("\"");
}

// A snack bar on the current navigator, always titled "Error", used for list and speech failures.
void showErrorSnack(const QString& message) {
    SnackbarOptions options;
    options.title = QStringLiteral("Error");
    options.message = message;
    NavigationService::current().showSnackbar(options);
}

} // namespace

StoreController::StoreController(std::unique_ptr<StoreRepository> storeRepository,
                                 std::unique_ptr<OrderRepository> orderRepository)
    : _storeRepository(std::move(storeRepository)), _orderRepository(std::move(orderRepository)) {}

StoreController::~StoreController() = default;

void StoreController::onInit() {
    // Starts the first load as soon as the controller is made; the task runs on without being
    // awaited.
    fireAndForget(loadBooks(), QStringLiteral("store load"));
}

void StoreController::onClose() {
    // The recogniser is shared: a store that is gone must not be fed its results any more.
    if (_listening)
        SpeechToText::current().stop();
    // Clearing _listening also makes the listen callback ignore any result still delivered.
    _listening = false;
    // Bumping the generation makes a load still in flight drop its answer and leave the list and
    // isLoading untouched.
    ++_generation;
}

QString StoreController::notFoundMessage(const QString& code) {
    return QStringLiteral("ไม่พบรหัสคำสั่งซื้อ ") + quoted(code) + QStringLiteral("\nกรุณาตรวจสอบรหัสและลองใหม่อีกครั้ง");
}

QString StoreController::emptyOrderMessage(const QString& code) {
    return QStringLiteral("คำสั่งซื้อ ") + quoted(code) + QStringLiteral(" ไม่มีรายการหนังสือ");
}

// Shows the raw status number, so status 2 for code X reads with "f23=2" in the text.
QString StoreController::unsupportedMessage(const QString& code, int status) {
    return QStringLiteral("Order ") + quoted(code) + QStringLiteral(" มีสถานะ f23=") +
           QString::number(status) + QStringLiteral(" ซึ่งยังไม่รองรับในระบบนี้");
}

QString StoreController::pendingMessage(const QString& code) {
    return QStringLiteral("คำสั่งซื้อ ") + quoted(code) +
           QStringLiteral(" ยังไม่ได้รับการยืนยันการชำระเงิน\n\nกรุณาชำระเงินและลองสแกนใหม่อีกครั้ง");
}

QString StoreController::successMessage(const QString& code) {
    return QStringLiteral("คำสั่งซื้อ ") + quoted(code) +
           QStringLiteral(" ถูกประมวลผลเรียบร้อยแล้ว\nหนังสือจะปรากฏในชั้นของคุณ");
}

QString StoreController::processFailedMessage(const QString& code) {
    return QStringLiteral("ไม่สามารถ Activate คำสั่งซื้อ ") + quoted(code) +
           QStringLiteral(" ได้\nกรุณาติดต่อเจ้าหน้าที่");
}

// Each call takes a new generation, and after the await only the newest call may write books or
// clear isLoading. A load with generation 3 finishing after a voice search started generation 4
// returns silently; generation 4 clears the flag.
QCoro::Task<> StoreController::loadBooks() {
    QPointer<StoreController> self(this);
    const quint64 generation = ++_generation;
    isLoading.set(true);
    try {
        QCoro::Task<QJsonArray> fetch =
            _storeRepository->fetchBooks(freeOnly.value(), searchText.value().trimmed());
        QJsonArray result = co_await std::move(fetch);
        if (!self || generation != _generation)
            co_return;
        books.set(std::move(result));
    } catch (const std::exception& error) {
        if (self && generation == _generation)
            showErrorSnack(QStringLiteral("Failed to load books: ") + QString::fromUtf8(error.what()));
    }
    if (self && generation == _generation)
        isLoading.set(false);
}

QCoro::Task<> StoreController::openQrScanner() {
    // Refuses a second scanner over an open one, and any scan while a look-up or processing runs.
    if (_scannerOpen || isCheckingOrder.value())
        co_return;
    QPointer<StoreController> self(this);
    // Set before the push, so a second tap during the push is already refused.
    _scannerOpen = true;
    QCoro::Task<QVariant> scan = NavigationService::current().pushForResult(new QRScannerPage());
    const QVariant value = co_await std::move(scan);
    // A controller destroyed while the scanner was up is left untouched.
    if (!self)
        co_return;
    _scannerOpen = false;
    // A null result means the scanner closed without reading a code.
    if (value.isNull())
        co_return;
    const QString code = value.toString().trimmed();
    if (code.isEmpty())
        co_return;
    QCoro::Task<> check = checkOrderFromQr(code);
    co_await std::move(check);
}

QCoro::Task<> StoreController::checkOrderFromQr(QString code) {
    // A code arriving during another check is dropped, not queued.
    if (isCheckingOrder.value())
        co_return;
    QPointer<StoreController> self(this);
    isCheckingOrder.set(true);
    // Every way out of the check, a thrown one included, ends the checking state.
    struct EndChecking {
        // A guarded pointer, so the destructor skips a controller destroyed during an await.
        QPointer<StoreController> controller;
        ~EndChecking() {
            if (controller)
                controller->isCheckingOrder.set(false);
        }
    } endChecking{self};
    try {
        QCoro::Task<std::optional<QJsonObject>> lookUp = _orderRepository->getOrder(code);
        const std::optional<QJsonObject> answer = co_await std::move(lookUp);
        if (!self)
            co_return;
        // nullopt covers every failed look-up, network errors and refused sessions included, so
        // all of them read as an unknown order.
        if (!answer) {
            showOrderError(kNotFoundTitle, notFoundMessage(code));
            co_return;
        }
        const QJsonValue items = answer->value(QStringLiteral("items"));
        // A missing, null or empty "items" means an order with no books. An "items" of any other
        // type goes on to firstFor, which throws, and the catch shows it.
        if (items.isUndefined() || items.isNull() || (items.isArray() && items.toArray().isEmpty())) {
            showOrderError(kNotFoundTitle, emptyOrderMessage(code));
            co_return;
        }
        // No item matching the scanned code, or lacking "f02", is reported as not found.
        const std::optional<OrderRecord> order = OrderRecord::firstFor(items, code);
        if (!order) {
            showOrderError(kNotFoundTitle, notFoundMessage(code));
            co_return;
        }
        // paymentStatus and id throw OrderRecordError for fractional or negative values, which
        // lands in the failure dialog below.
        const int status = order->paymentStatus();
        // The dialogs name the order's own code when the item has one, else the scanned text.
        const QString orderCode = order->code().value_or(code);
        // 0 means awaiting payment and 1 means paid; any other value gets the unsupported dialog
        // with its number.
        if (status == 0) {
            showPendingPaymentDialog(orderCode);
        } else if (status == 1) {
            const std::optional<int> orderId = order->id();
            // Without its id the order cannot be processed; sending 0 would name another order.
            if (!orderId)
                throw OrderRecordError("the order has no id (f01)");
            QCoro::Task<> processing = processOrder(*orderId, orderCode);
            // Awaited inside the check, so isCheckingOrder stays true until the processing's
            // dialog is up. This keeps a second scan of the same paid order from activating it
            // twice.
            co_await std::move(processing);
        } else {
            showOrderError(QStringLiteral("สถานะไม่รองรับ"), unsupportedMessage(orderCode, status));
        }
    } catch (const std::exception& error) {
        // Reached for a malformed record or a paid order without an id; a destroyed controller
        // shows nothing.
        if (self)
            showOrderError(kFailureTitle,
                           QStringLiteral("ไม่สามารถตรวจสอบ Order ได้\n") + QString::fromUtf8(error.what()));
    }
}

// Success or failure follows only the provider's flag, which is false for any non-2xx answer and
// for any failure.
QCoro::Task<> StoreController::processOrder(int orderId, QString orderCode) {
    QPointer<StoreController> self(this);
    QCoro::Task<bool> processing = _orderRepository->processOrder(orderId);
    const bool processed = co_await std::move(processing);
    if (!self)
        co_return;
    if (processed)
        showSuccessDialog(orderCode);
    else
        showOrderError(QStringLiteral("ประมวลผลไม่สำเร็จ"), processFailedMessage(orderCode));
}

// Cancel just closes the dialog. Confirming reloads the shelf's books and moves the bottom bar to
// the "/shelf" route's index.
void StoreController::showSuccessDialog(const QString& orderCode) {
    CustomDialogOptions options;
    options.cancelText = kClose;
    CustomDialog::showConfirmDialog(
        QStringLiteral("ไปที่ชั้นหนังสือ"),
        ShopIcon::make(QStringLiteral("check_circle"), QColor(0x43, 0xA0, 0x47)), QColor(0x43, 0xA0, 0x47),
        successMessage(orderCode),
        [] {
            // Only a shelf controller already made reloads; one not yet made loads the books when
            // first shown.
            ShelfLink::fetchMyBooks();
            // Through the bottom bar's controller, so the shelf's bar marks the shelf, not the home page.
            NavigationController::to().changePage(
                static_cast<int>(NavigationController::routes().indexOf(QStringLiteral("/shelf"))));
        },
        QStringLiteral("✅ เพิ่มหนังสือสำเร็จ"), options);
}

// Both buttons only close the dialog; the confirm action is empty.
void StoreController::showPendingPaymentDialog(const QString& orderCode) {
    CustomDialogOptions options;
    options.cancelText = kClose;
    CustomDialog::showConfirmDialog(
        kOk, ShopIcon::make(QStringLiteral("hourglass"), QColor(0xFB, 0x8C, 0x00)), QColor(0xFB, 0x8C, 0x00),
        pendingMessage(orderCode), {}, QStringLiteral("⏳ รอการชำระเงิน"), options);
}

// Shared by every failing outcome; its confirm action is empty and it keeps the default dialog
// options.
void StoreController::showOrderError(const QString& title, const QString& message) {
    CustomDialog::showConfirmDialog(kOk, ShopIcon::make(QStringLiteral("error"), QColor(0xE5, 0x39, 0x35)),
                                    QColor(0xE5, 0x39, 0x35), message, {}, title);
}

// Initializes the shared recognizer and, when it is available, registers a callback. The callback
// writes each partial result into searchText and starts a load on the final one.
QCoro::Task<> StoreController::startVoiceSearch() {
    QPointer<StoreController> self(this);
    try {
        SpeechToText& speech = SpeechToText::current();
        QCoro::Task<bool> starting = speech.initialize();
        const bool available = co_await std::move(starting);
        if (!self)
            co_return;
        if (!available) {
            showErrorSnack(QStringLiteral("Speech recognition not available on this device"));
            co_return;
        }
        // Set before listening so the first results are accepted; onClose clears it and stops the
        // recognizer.
        _listening = true;
        // The callback holds only a QPointer, so results arriving after the controller is gone are
        // dropped. A final result's load takes a new generation and supersedes any older load.
        speech.listen([self](const QString& words, bool isFinal) {
            if (!self || !self->_listening)
                return;
            self->searchText.set(words);
            if (isFinal)
                fireAndForget(self->loadBooks(), QStringLiteral("store voice search"));
        });
    } catch (const std::exception& error) {
        if (self)
            showErrorSnack(QStringLiteral("Failed to initialize speech: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace lumaret
