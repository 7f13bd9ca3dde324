#include "modules/shelf/presentation/widgets/delete_confirmation.h"

#include "modules/shelf/presentation/widgets/annotation_icons.h"

#include "core/localization/tr_key.h"
#include "shared/widgets/custom_dialog.h"
#include "shared/widgets/custom_dialog_card.h"

#include "platform/navigation/navigation_service.h"
#include "platform/navigation/pending_result.h"

#include <QEvent>
#include <QTimer>

#include <memory>

namespace lumaret {

namespace {

const QColor kRedAccent(0xFF, 0x52, 0x52);

// Owned by the dialog's confirm action, which the dialog drops when it goes: the answer of last
// resort, whichever way the dialog closed.
struct AnswerOnClose {
    std::shared_ptr<PendingResult> result;
    bool confirmed = false;
    ~AnswerOnClose() { result->complete(confirmed); }
};

// Answers as soon as the card leaves the screen. The answer is taken one turn later: the confirm
// button closes the dialog before it runs the action that marks the answer as yes.
class AnswerOnHide : public QObject {
public:
    AnswerOnHide(QWidget* card, std::shared_ptr<AnswerOnClose> answer)
        : QObject(card), _answer(std::move(answer)) {
        card->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            std::weak_ptr<AnswerOnClose> answer = _answer;
            QTimer::singleShot(0, [answer] {
                if (auto a = answer.lock())
                    a->result->complete(a->confirmed);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Weak: only the dialog's action keeps the answer alive.
    std::weak_ptr<AnswerOnClose> _answer;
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
        QWidget* root = NavigationService::current().root();
        const QList<CustomDialogCard*> before =
            root ? root->findChildren<CustomDialogCard*>() : QList<CustomDialogCard*>{};
        CustomDialogOptions options;
        options.cancelText = trKey(QStringLiteral("no"));
        CustomDialog::showConfirmDialog(
            QStringLiteral("ยืนยันการลบ"),
            AnnotationIcons::make(QStringLiteral("delete_forever"), kRedAccent, 40), kRedAccent,
            message(label), [answer] { answer->confirmed = true; }, trKey(QStringLiteral("Confirm")),
            options);
        if (root) {
            for (CustomDialogCard* card : root->findChildren<CustomDialogCard*>())
                if (!before.contains(card))
                    new AnswerOnHide(card, answer);
        }
    }
    PendingResult::Awaiter closed = result->awaiter();
    const QVariant answer = co_await closed;
    co_return answer.toBool();
}

} // namespace lumaret
