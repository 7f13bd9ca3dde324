#pragma once

#include <QLabel>

namespace lumaret {

// One line of plain text, cut with "…" to whatever width the layout gives it; fullText() keeps
// the whole text (and the tooltip shows it).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _full;
};

} // namespace lumaret
