#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace lumaret {

// The rounded search box of the store and the free list: a search icon, the field (hint
// "search_hint"), a microphone button and a QR-scanner button. Taller with larger icons when wide.
class StoreSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit StoreSearchBar(bool wide, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QToolButton* micButton() const { return _mic; }
    QToolButton* qrButton() const { return _qr; }
    // Shows `text` unless the field holds it already (typing keeps its cursor).
    void setText(const QString& text);
    void retranslate();

signals:
    void textEdited(const QString& text);
    void submitted();
    void micPressed();
    void qrPressed();

private:
    QLineEdit* _field = nullptr;
    QToolButton* _mic = nullptr;
    QToolButton* _qr = nullptr;
};

} // namespace lumaret
