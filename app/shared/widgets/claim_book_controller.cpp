/*
 * Runs one claim attempt for a typed book code. It first looks the code up in the user's orders
 * and checks the shape of that answer. It then tries to claim the code outright. If the claim
 * fails, it walks the looked-up items for a confirming one. isLoading and errorText are the
 * dialog's view of the attempt. A claimed or verified code ends in finishClaimed(), which signals,
 * shows a green snack bar and reloads the shelf.
 */
#include "shared/widgets/claim_book_controller.h"

#include "modules/auth/data/repositories/claim_book_repository.h"
#include "modules/shelf/presentation/controllers/shelf_controller.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <stdexcept>

namespace lumaret {

namespace {

// These texts go into errorText, apart from the success title and the two success messages.
const QString kEmptyCode = QStringLiteral("กรุณากรอกรหัสหนังสือ");
const QString kServerError = QStringLiteral("เกิดข้อผิดพลาดจากเซิร์ฟเวอร์");
const QString kUnknownCode = QStringLiteral("ไม่มีรหัสนี้");
const QString kNotFound = QStringLiteral("ไม่พบรหัสดาวน์โหลดหนังสือนี้ \n");
const QString kUnverified = QStringLiteral("ไม่สามารถยืนยันรหัสรับหนังสือนี้ได้");
const QString kSuccessTitle = QStringLiteral("สำเร็จ");
const QString kClaimedDefault = QStringLiteral("รับหนังสือฟรีสำเร็จ");
const QString kVerified = QStringLiteral("ตรวจสอบหมายเลขรหัสหนัวสือเรียบร้อยแล้ว");

class LookUpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void showSuccess(const QString& message) {
    SnackbarOptions options;
    options.title = kSuccessTitle;
    options.message = message;
    options.position = SnackPosition::Top;
    options.background = QColor(0x4C, 0xAF, 0x50);
    options.foreground = Qt::white;
    NavigationService::current().showSnackbar(options);
}

} // namespace

ClaimBookController::ClaimBookController(QObject* parent)
    : ClaimBookController(std::make_unique<ClaimBookRepository>(), parent) {}

ClaimBookController::ClaimBookController(std::unique_ptr<ClaimBookRepository> repository, QObject* parent)
    : QObject(parent), _repository(std::move(repository)) {}

ClaimBookController::~ClaimBookController() = default;

QCoro::Task<> ClaimBookController::claim(QString text) {
    const QString code = text.trimmed();
    // An empty code sets only the error; isLoading is never raised.
    if (code.isEmpty()) {
        errorText.set(kEmptyCode);
        co_return;
    }
    // The dialog owning this controller can close during either await, so self is checked after
    // each one before any member is touched.
    QPointer<ClaimBookController> self(this);
    isLoading.set(true);
    // Clears the previous attempt's error before the calls start.
    errorText.set(QString());

    try {
        QCoro::Task<ApiAnswer> lookUpCall = _repository->lookUpOrder(code);
        const ApiAnswer answer = co_await std::move(lookUpCall);
        if (!self)
            co_return;

        // Any status other than exactly 200 is a server error, and the claim call is then never
        // made.
        if (answer.status != 200) {
            errorText.set(kServerError);
        } else {
            const QJsonValue body = answer.json();
            if (!body.isObject())
                throw LookUpError("the look-up answer is not an object");
            const QJsonValue items = body.toObject().value(QStringLiteral("items"));
            // An absent or null items value passes; toArray() then gives an empty list, and a
            // failed claim ends in NotFound.
            if (!items.isUndefined() && !items.isNull() && !items.isArray())
                throw LookUpError("the look-up items are not a list");

            // The claim is tried only after the look-up answered 200 with a usable body.
            QCoro::Task<std::optional<QString>> claimCall = claimCode(code);
            const std::optional<QString> claimedMessage = co_await std::move(claimCall);
            if (!self)
                co_return;

            if (claimedMessage) {
                finishClaimed(*claimedMessage);
            } else {
                switch (walkItems(items, code)) {
                case WalkOutcome::Verified:
                    finishClaimed(kVerified);
                    break;
                // The code is known but not confirmed: say so rather than leave the dialog silent.
                case WalkOutcome::Unverified:
                    errorText.set(kUnverified);
                    break;
                case WalkOutcome::NotFound:
                    errorText.set(kNotFound);
                    break;
                }
            }
        }
    } catch (...) {
        // Error statuses, no connection and unreadable answers alike: the code is unknown here.
        if (self)
            self->errorText.set(kUnknownCode);
    }

    // Reached after the catch as well, so loading ends on every path where the controller still
    // exists.
    if (self)
        self->isLoading.set(false);
}

QCoro::Task<std::optional<QString>> ClaimBookController::claimCode(QString code) const {
    try {
        // Started before the first suspension; nothing of this object is read after it.
        QCoro::Task<ApiAnswer> call = _repository->claimFreeCode(code);
        const ApiAnswer answer = co_await std::move(call);
        const QJsonValue reply = answer.json();
        if (!reply.isObject())
            co_return std::nullopt;
        const QJsonObject object = reply.toObject();
        // Only the exact string "success" counts as claimed; any other or missing status falls
        // back to the look-up items.
        if (object.value(QStringLiteral("status")) != QJsonValue(QStringLiteral("success")))
            co_return std::nullopt;
        const QJsonValue message = object.value(QStringLiteral("message"));
        // A non-string or missing message gives the default success text.
        co_return message.isString() ? message.toString() : kClaimedDefault;
    } catch (...) {
        // Any failure of the claim call only means "not claimed"; the look-up answer decides.
        co_return std::nullopt;
    }
}

// Example: {"status_text":"x","f07":"2"} and {"status_text":"x","f07":2} are verified, while
// {"status_text":"x","f07":3} is not.
bool ClaimBookController::isVerifiedItem(const QJsonObject& item) {
    const QJsonValue status = item.value(QStringLiteral("status_text"));
    if (status.isUndefined() || status.isNull())
        return true;
    if (status == QJsonValue(QStringLiteral("สำเร็จ")))
        return true;
    const QJsonValue kind = item.value(QStringLiteral("f07"));
    return (kind.isDouble() && kind.toDouble() == 2.0) || kind == QJsonValue(QStringLiteral("2"));
}

ClaimBookController::WalkOutcome ClaimBookController::walkItems(const QJsonValue& items,
                                                                const QString& code) {
    // Only the first item carrying the code counts; a later one never overrides it.
    for (const QJsonValue& value : items.toArray()) {
        const QJsonObject item = value.toObject();
        // The match is exact and case-sensitive against the trimmed code; a non-object entry
        // becomes an empty object and is skipped.
        if (item.value(QStringLiteral("f02")) != QJsonValue(code))
            continue;
        return isVerifiedItem(item) ? WalkOutcome::Verified : WalkOutcome::Unverified;
    }
    return WalkOutcome::NotFound;
}

// claimed() comes first, so the dialog closes before the snack bar shows and the shelf reloads.
void ClaimBookController::finishClaimed(const QString& message) {
    emit claimed();
    showSuccess(message);
    reloadShelf();
}

void ClaimBookController::reloadShelf() {
    // A shelf registered but not made yet loads the claimed book when it is first shown.
    Registry& registry = Registry::instance();
    // Checks isPrepared first, so a claim never creates a ShelfController just to reload it.
    if (registry.isPrepared<ShelfController>())
        fireAndForget(registry.find<ShelfController>()->fetchMyBooks(), QStringLiteral("reloadShelf"));
}

} // namespace lumaret
