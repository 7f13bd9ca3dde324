#pragma once

#include "shared/widgets/loading_button.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaret {

class ClaimBookController;
class OverlayHandle;

// The claim-a-book dialog's content: title, explanation, the code field with its error text and
// the claim button. Owns its controller, so each opening starts with empty state.
class ClaimBookDialog : public QWidget {
    Q_OBJECT
public:
    explicit ClaimBookDialog(QWidget* parent = nullptr);

    // Opens a new dialog as an overlay of the navigation service (a tap outside closes it) and
    // returns its handle; a claimed or verified code closes it.
    static OverlayHandle* open();

    // Letters and digits only, letters in upper case: what the code field keeps of any input.
    static QString filterCode(const QString& text);

    ClaimBookController* controller() const { return _controller; }
    QLabel* titleLabel() const { return _title; }
    QLabel* messageLabel() const { return _message; }
    QLabel* fieldLabel() const { return _label; }
    QLineEdit* codeField() const { return _codeController; }
    QLabel* errorLabel() const { return _error; }
    QPushButton* claimButton() const { return _claimButton; }
    ProgressRing* progressIndicator() const { return _claimButton->progressIndicator(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showLoading(bool loading);
    void showError(const QString& text);
    void submit();

    ClaimBookController* _controller = nullptr;
    QLabel* _title = nullptr;
    QLabel* _message = nullptr;
    QLabel* _label = nullptr;
    QLineEdit* _codeController = nullptr;
    QLabel* _error = nullptr;
    LoadingButton* _claimButton = nullptr;
};

} // namespace lumaret
