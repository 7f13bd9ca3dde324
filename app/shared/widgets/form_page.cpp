/*
 * Builds the page skeleton once, in the constructor: the optional back bar, then a scroll area
 * whose content column holds the form card followed by a stretch. The add helpers create widgets
 * parented to the card and append them to its column, so rows appear in call order. addAboveCard
 * inserts before the card instead. The static style helpers only return or apply a look, so labels
 * outside the card can share it.
 */
#include "shared/widgets/form_page.h"

#include "platform/navigation/snackbar_view.h"

#include "shared/widgets/back_app_bar.h"
#include "shared/widgets/form_card.h"
#include "shared/widgets/loading_button.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumaret {

FormPage::FormPage(Layout layout, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (layout.backBar) {
        _appBar = new BackAppBar(this);
        outer->addWidget(_appBar);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without the horizontal bar, content wider than the viewport is cut off at the right edge.
    if (!layout.horizontalScroll)
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);

    auto* content = new QWidget(scroll);
    _content = new QVBoxLayout(content);
    _content->setContentsMargins(24, 16, 24, 24);
    _content->setSpacing(16);
    _card = new FormCard(layout.cardSpacing, content);
    _content->addWidget(_card);
    // The stretch after the card takes the spare height, so a short form stays at the top instead
    // of spreading out.
    _content->addStretch();
    scroll->setWidget(content);
}

QString FormPage::primaryButtonStyle(bool boldLabel) {
    // The %1 becomes " font-weight: bold;" or nothing, so the rule is valid either way.
    return QStringLiteral("QPushButton { background: #1976d2; color: white; border-radius: 8px;%1 }"
                          "QPushButton:disabled { background: #90b4e0; }")
        .arg(boldLabel ? QStringLiteral(" font-weight: bold;") : QString());
}

QVBoxLayout* FormPage::column() const {
    return _card->column();
}

void FormPage::addAboveCard(QWidget* widget, Qt::Alignment alignment) {
    // The card's index grows with each insertion, so widgets added here stack above the card in
    // the order added: after two calls the column reads first, second, card, stretch.
    _content->insertWidget(_content->indexOf(_card), widget, 0, alignment);
}

void FormPage::addAboveCard(QLayout* row) {
    _content->insertLayout(_content->indexOf(_card), row);
}

QLabel* FormPage::addLabel(const QString& objectName, bool bold) {
    auto* label = new QLabel(_card);
    label->setObjectName(objectName);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    column()->addWidget(label);
    return label;
}

void FormPage::styleAsTitle(QLabel* label, int growBy) {
    QFont font = label->font();
    font.setPointSize(font.pointSize() + growBy);
    font.setBold(true);
    label->setFont(font);
}

void FormPage::styleAsNote(QLabel* label) {
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: grey; }"));
}

QLabel* FormPage::addTitle(const QString& objectName, int growBy, bool wordWrap) {
    // addLabel makes a plain label; styleAsTitle then makes it bold and growBy points larger.
    QLabel* label = addLabel(objectName);
    label->setWordWrap(wordWrap);
    styleAsTitle(label, growBy);
    return label;
}

QLabel* FormPage::addNote(const QString& objectName) {
    QLabel* label = addLabel(objectName);
    styleAsNote(label);
    return label;
}

QLineEdit* FormPage::addField(const QString& objectName) {
    auto* field = new QLineEdit(_card);
    field->setObjectName(objectName);
    column()->addWidget(field);
    return field;
}

LoadingButton* FormPage::addSubmitButton(const QString& objectName, int height, int indicatorSize,
                                         bool boldLabel) {
    auto* button = new LoadingButton(height, indicatorSize, _card);
    button->setObjectName(objectName);
    button->setStyleSheet(primaryButtonStyle(boldLabel));
    // What a press of it reports must not hide it.
    SnackbarView::keepClear(button);
    column()->addWidget(button);
    return button;
}

} // namespace lumaret
