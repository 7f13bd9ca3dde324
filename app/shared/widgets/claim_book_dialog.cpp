/*
 * Builds the claim-a-book card and connects it to its own ClaimBookController. The code field
 * filters input through CodeValidator and filterCode(). The button starts a claim through
 * submit(). The controller's isLoading and errorText streams drive the spinner, the error label
 * and the field style. open() places a new card in a navigation overlay and closes that overlay
 * when the controller emits claimed(). event() and paintEvent() keep the card centred and draw its
 * white rounded background.
 */
#include "shared/widgets/claim_book_dialog.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/navigation/overlay_handle.h"
#include "shared/widgets/claim_book_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QValidator>
#include <algorithm>

namespace lumaret {

namespace {

constexpr qreal kCornerRadius = 16;
constexpr int kInnerSpacing = 24;
constexpr int kPreferredWidth = 400;

const QColor kTitleGreen(0x4C, 0xAF, 0x50);
const QColor kHintGrey(0x9E, 0x9E, 0x9E);
const QColor kTextGrey(0x75, 0x75, 0x75);
const QColor kErrorRed(0xD3, 0x2F, 0x2F);

// The outline thickens when focused or in error; the padding shrinks by as much, so the field
// keeps its height.
const QString kFieldStyle = QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px;"
                                           " padding: 12px; background: white; }"
                                           "QLineEdit:focus { border: 2px solid #5A7EBA; padding: 11px; }");
const QString kFieldErrorStyle = QStringLiteral("QLineEdit { border: 2px solid #D32F2F; border-radius: 4px;"
                                                " padding: 11px; background: white; }");

// Only ASCII letters and digits pass; letters or digits from any other script are dropped.
bool isCodeCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// Rewrites every input (typed, pasted or set) to its kept characters, so nothing is ever
// refused outright; the cursor stays after the last kept character that preceded it.
class CodeValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Example: input "ab-1c" with pos 3, the cursor just after '-'. Two kept characters precede
    // it, so the input becomes "AB1C" and pos becomes 2.
    State validate(QString& input, int& pos) const override {
        int keptBeforeCursor = 0;
        for (int i = 0; i < input.size() && i < pos; ++i) {
            if (isCodeCharacter(input.at(i)))
                ++keptBeforeCursor;
        }
        input = ClaimBookDialog::filterCode(input);
        pos = keptBeforeCursor;
        return Acceptable;
    }
};

QLabel* textLabel(const QString& objectName, const QString& text, int pixelSize, bool bold,
                  const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

// The controller is a child QObject, so it is deleted with the dialog and never outlives it.
ClaimBookDialog::ClaimBookDialog(QWidget* parent)
    : QWidget(parent), _controller(new ClaimBookController(this)) {
    setObjectName(QStringLiteral("claimBookDialog"));
    // The widget itself stays transparent; only the rounded card from paintEvent() is visible.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(kPreferredWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInnerSpacing, kInnerSpacing, kInnerSpacing, kInnerSpacing);
    column->setSpacing(0);

    _title =
        textLabel(QStringLiteral("claimTitle"), QStringLiteral("รับหนังสือของคุณ"), 22, true, kTitleGreen, this);
    column->addWidget(_title);
    column->addSpacing(8);

    _message = textLabel(QStringLiteral("claimMessage"),
                         QStringLiteral("กรุณากรอก \"รหัสรับหนังสือ\"ที่ได้รับมา\nเพื่อดาวน์โหลดหนังสือของคุณ"), 14, false,
                         kTextGrey, this);
    column->addWidget(_message);
    column->addSpacing(20);

    _label =
        textLabel(QStringLiteral("claimFieldLabel"), QStringLiteral("รหัสรับหนังสือ"), 16, true, QColor(), this);
    column->addWidget(_label);
    column->addSpacing(8);

    _codeController = new QLineEdit(this);
    _codeController->setObjectName(QStringLiteral("claimCode"));
    _codeController->setPlaceholderText(QStringLiteral("ตัวอย่าง: LM1234567890"));
    // The validator is parented to the field, which deletes it.
    _codeController->setValidator(new CodeValidator(_codeController));
    QPalette fieldPalette = _codeController->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, kHintGrey);
    _codeController->setPalette(fieldPalette);
    _codeController->setStyleSheet(kFieldStyle);
    column->addWidget(_codeController);

    // Starts empty and hidden; showError() reveals it only for non-empty text.
    _error = textLabel(QStringLiteral("claimError"), QString(), 12, false, kErrorRed, this);
    _error->setContentsMargins(12, 6, 12, 0);
    _error->hide();
    column->addWidget(_error);
    column->addSpacing(24);

    _claimButton = new LoadingButton(50, 20, this);
    _claimButton->setObjectName(QStringLiteral("claimButton"));
    QFont buttonFont = _claimButton->font();
    buttonFont.setPixelSize(16);
    buttonFont.setBold(true);
    _claimButton->setFont(buttonFont);
    // The disabled state keeps the same background, so the button keeps its colour while loading.
    _claimButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #5A7EBA; color: white; border: none; border-radius: 8px; }"
                       "QPushButton:disabled { background: #5A7EBA; }"));
    column->addWidget(_claimButton);

    connect(_claimButton, &QPushButton::clicked, this, &ClaimBookDialog::submit);
    // Any change the user makes takes the last failure away.
    connect(_codeController, &QLineEdit::textEdited, this, [this] {
        if (!_controller->errorText.value().isEmpty())
            _controller->errorText.set(QString());
    });
    // Subscriptions cover later changes; the two direct calls below show the values the controller
    // starts with.
    _controller->isLoading.subscribe(this, [this](bool loading) { showLoading(loading); });
    _controller->errorText.subscribe(this, [this](const QString& text) { showError(text); });
    showLoading(_controller->isLoading.value());
    showError(_controller->errorText.value());
}

// The dialog has no parent here; ownership passes to the overlay that showDialog() creates.
OverlayHandle* ClaimBookDialog::open() {
    auto* dialog = new ClaimBookDialog;
    OverlayHandle* handle = NavigationService::current().showDialog(dialog, true);
    // The overlay may already be closed, for instance by a tap outside, before a claim succeeds;
    // the guard then turns the close into a no-op.
    QPointer<OverlayHandle> guard(handle);
    connect(dialog->controller(), &ClaimBookController::claimed, dialog, [guard] {
        if (guard)
            guard->close();
    });
    return handle;
}

// Example: "lm-12 34" becomes "LM1234".
QString ClaimBookDialog::filterCode(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (isCodeCharacter(c))
            kept.append(c.toUpper());
    }
    return kept;
}

bool ClaimBookDialog::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The overlay places the card once; when the error text comes or goes the card grows or
    // shrinks around its own centre instead of squeezing the field.
    if (event->type() == QEvent::LayoutRequest && parentWidget()) {
        // Prefers height-for-width, so wrapped labels such as a long error get their real height
        // at the current width.
        const int natural = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
        // Never taller than the parent; a zero result leaves the geometry unchanged.
        const int wanted = std::min(natural, parentWidget()->height());
        if (wanted > 0 && wanted != height()) {
            // Example: centre y 300 with height 280 growing to 320 gives top 140, so the centre
            // stays at 300; top is clamped at 0.
            const int top = std::max(0, geometry().center().y() - wanted / 2);
            setGeometry(x(), top, width(), wanted);
        }
    }
    return handled;
}

void ClaimBookDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // Corners outside the rounded path stay transparent because of the translucent background.
    painter.fillPath(card, Qt::white);
}

void ClaimBookDialog::showLoading(bool loading) {
    _claimButton->setLoading(loading, QStringLiteral("รับหนังสือ"));
}

void ClaimBookDialog::showError(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    // Swaps in the 2-pixel red outline with padding reduced by one, so the field height stays the
    // same.
    _codeController->setStyleSheet(text.isEmpty() ? kFieldStyle : kFieldErrorStyle);
}

void ClaimBookDialog::submit() {
    // Ignores taps while a claim is running, so one dialog never runs two claims at once.
    if (_controller->isLoading.value())
        return;
    // The task runs without being awaited; claim() itself reports every failure through errorText.
    fireAndForget(_controller->claim(_codeController->text()), QStringLiteral("claim-book"));
}

} // namespace lumaret
