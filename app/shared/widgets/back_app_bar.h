#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace lumaret {

// The bar at the top of a page opened on top of another: a blue back arrow that closes the page
// and the page's title in the middle.
class BackAppBar : public QFrame {
    Q_OBJECT
public:
    explicit BackAppBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QToolButton* backButton() const { return _back; }
    QLabel* titleLabel() const { return _title; }

private:
    QToolButton* _back = nullptr;
    QLabel* _title = nullptr;
};

} // namespace lumaret
