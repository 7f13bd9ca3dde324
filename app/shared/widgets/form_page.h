#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lumaret {

class BackAppBar;
class FormCard;
class LoadingButton;

// The skeleton of the account screens: an optional back-arrow app bar, then a vertical scroll
// area whose column holds what goes above the card, the white form card and empty space below.
// Pages add their fields to the card and keep only layout; their controllers do the rest.
class FormPage : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        bool backBar = false;         // the app bar with the way back and the page's title
        int cardSpacing = 12;         // between the card's rows
        bool horizontalScroll = true; // false: a narrow window clips instead of scrolling sideways
    };

    explicit FormPage(Layout layout, QWidget* parent = nullptr);

    // The blue full-width button's look; a bold label on request.
    static QString primaryButtonStyle(bool boldLabel = false);
    // The title and note looks of addTitle and addNote, for labels placed outside the card's column.
    static void styleAsTitle(QLabel* label, int growBy);
    static void styleAsNote(QLabel* label);

protected:
    // Null without a back bar.
    BackAppBar* appBar() const { return _appBar; }
    FormCard* card() const { return _card; }
    // The card's column: rows go here, top to bottom.
    QVBoxLayout* column() const;

    // A widget or a row of widgets above the card, in the order added.
    void addAboveCard(QWidget* widget, Qt::Alignment alignment = {});
    void addAboveCard(QLayout* row);

    // Rows of the card, appended to its column.
    QLabel* addLabel(const QString& objectName = {}, bool bold = false);
    // A bold text `growBy` points larger than the page's font.
    QLabel* addTitle(const QString& objectName, int growBy, bool wordWrap);
    // Grey running text.
    QLabel* addNote(const QString& objectName = {});
    QLineEdit* addField(const QString& objectName);
    // The main button (the primary style), `height` high, with an `indicatorSize` busy ring.
    LoadingButton* addSubmitButton(const QString& objectName, int height, int indicatorSize,
                                   bool boldLabel = false);

private:
    BackAppBar* _appBar = nullptr;
    QVBoxLayout* _content = nullptr;
    FormCard* _card = nullptr;
};

} // namespace lumaret
