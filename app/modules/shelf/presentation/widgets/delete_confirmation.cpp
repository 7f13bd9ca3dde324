/*
 * Shows the shared confirmation dialog and turns its closing into a coroutine result. A
 * PendingResult is completed by the destructor of a small object that only the dialog's confirm
 * action owns.
 */
#include "modules/shelf/presentation/widgets/delete_confirmation.h"

#include "modules/shelf/presentation/widgets/annotation_icons.h"

#include "core/localization/tr_key.h"
#include "shared/widgets/custom_dialog.h"

#include "platform/navigation/pending_result.h"

#include <memory>

namespace lumaret {

namespace {

const QColor kRedAccent(0xFF, 0x52, 0x52);

// Owned by the dialog's confirm action, which the dialog drops when it goes: that moment is the
// answer, whichever way the dialog closed.
struct AnswerOnClose {
    std::shared_ptr<PendingResult> result;
    bool confirmed = false;
    ~AnswerOnClose() { result->complete(confirmed); }
};

} // namespace

QString DeleteConfirmation::message(const QString& label) {
    return QStringLiteral("คุณแน่ใจหรือไม่ว่าต้องการลบ ") + label + QStringLiteral(" นี้?");
}

QCoro::Task<bool> DeleteConfirmation::ask(QString label) {
    auto result = std::make_shared<PendingResult>();
    {
        auto answer = std::make_shared<AnswerOnClose>();
        answer->result = result;
        CustomDialogOptions options;
        options.cancelText = trKey(QStringLiteral("no"));
        CustomDialog::showConfirmDialog(
            QStringLiteral("ยืนยันการลบ"),
            AnnotationIcons::make(QStringLiteral("delete_forever"), kRedAccent, 40), kRedAccent,
            message(label), [answer] { answer->confirmed = true; }, trKey(QStringLiteral("Confirm")),
            options);
    }
    PendingResult::Awaiter closed = result->awaiter();
    const QVariant answer = co_await closed;
    co_return answer.toBool();
}

} // namespace lumaret
