#pragma once

#include <QFrame>

class QVBoxLayout;

namespace lumaret {

// The white card with rounded corners that holds a form; its content goes into column().
class FormCard : public QFrame {
    Q_OBJECT
public:
    explicit FormCard(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return _column; }

private:
    QVBoxLayout* _column = nullptr;
};

} // namespace lumaret
