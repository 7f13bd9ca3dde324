#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace lumaret {

// What the confirmation card shows; the defaults are the house style.
struct CustomDialogContent {
    QString confirmText;
    QIcon icon;
    QColor iconColor;
    QString message;
    QString title;
    QColor backgroundColor = Qt::white;
    QString cancelText = QStringLiteral("ยกเลิก");
    QColor messageColor = QColor(0x75, 0x75, 0x75);
    QColor titleColor = QColor(0x1A, 0x1A, 0x1A);
};

// The card of the shared confirmation/error dialog: icon badge, title, message and two buttons of
// equal width, the filled one on the left cancelling and the outlined one on the right confirming.
// It only reports presses; closing and running the action is CustomDialog's business.
class CustomDialogCard : public QWidget {
    Q_OBJECT
public:
    explicit CustomDialogCard(const CustomDialogContent& content, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }
    QLabel* titleLabel() const { return _title; }
    QLabel* messageLabel() const { return _message; }
    // Holds the message; it scrolls when the card is held lower than the message needs.
    QScrollArea* messageArea() const { return _messageArea; }
    // Replaces the message of an open card (lines separated by '\n').
    void setMessage(const QString& message);

    // As wide as the title and each line of the message need to stand on one line, at least
    // kMinimumWidth: the overlay keeps the card inside the window, where longer texts wrap.
    QSize sizeHint() const override;
    static constexpr int kMinimumWidth = 280;

signals:
    void cancelPressed();
    void confirmPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _background;
    QString _plainMessage;
    QLabel* _title = nullptr;
    QLabel* _message = nullptr;
    QScrollArea* _messageArea = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
};

} // namespace lumaret
