#pragma once

#include "modules/wishlist/data/models/interested_book.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace lumaret {

class WishlistBottomBar;
class WishlistController;

// The wishlist screen, top to bottom in one scrolling body: the title bar with the count badge
// and the language switch, the banner, the selection header, five rows to a page with the pager,
// the inquiry form while books are selected, and the recommended strip; below, its own bar.
// Reads and calls WishlistController (and the shelf's best sellers through ShelfLink) only.
class WishlistPage : public QWidget {
    Q_OBJECT
public:
    explicit WishlistPage(QWidget* parent = nullptr);

    // The message of the deletion's confirmation.
    static QString deleteQuestion(int count);
    // The book a best-seller item stands for: its "q58t050" when present, else the item itself.
    static QJsonObject recommendedBook(const QJsonObject& item);

    QLabel* countBadge() const { return _badge; }
    QLabel* headerLabel() const { return _header; }
    QToolButton* selectAllButton() const { return _selectAll; }
    QToolButton* deleteButton() const { return _delete; }
    QToolButton* languageButton() const { return _language; }
    QWidget* inquiryForm() const { return _inquiry; }
    QPlainTextEdit* noteField() const { return _note; }
    QWidget* listArea() const { return _list; }
    WishlistBottomBar* bottomBar() const { return _bar; }
    // The delete button's action (opens the confirmation while books are selected).
    void requestDelete();

private:
    QWidget* buildTitleBar();
    QWidget* buildTopBanner();
    QWidget* buildSelectionHeader();
    QWidget* buildInquiryForm();
    QWidget* buildRecommendedSection();
    void rebuildList();
    // Ticks the shown rows' boxes as the selection says, without rebuilding a row.
    void refreshChecks();
    void refreshHeader();
    void refreshInquiry();
    void rebuildRecommended();
    void retranslate();
    QWidget* buildListItem(const InterestedBook& book);
    // In place of the list when the table could not be read.
    QWidget* buildLoadError(const QString& reason);
    QWidget* buildSimpleBookCard(const QJsonObject& book, bool wide);

    WishlistController& _controller;
    QLabel* _badge = nullptr;
    QToolButton* _language = nullptr;
    QLabel* _bannerTitle = nullptr;
    QLabel* _bannerSubtitle = nullptr;
    QLabel* _header = nullptr;
    QToolButton* _selectAll = nullptr;
    QToolButton* _delete = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    // The shown rows' boxes by book code.
    QList<QPair<QString, QPointer<QCheckBox>>> _checks;
    QWidget* _inquiry = nullptr;
    QLabel* _inquiryTitle = nullptr;
    QLabel* _inquiryNote = nullptr;
    QPlainTextEdit* _note = nullptr;
    QToolButton* _cancel = nullptr;
    QToolButton* _send = nullptr;
    QLabel* _recommendedTitle = nullptr;
    QWidget* _strip = nullptr;
    QVBoxLayout* _stripLayout = nullptr;
    WishlistBottomBar* _bar = nullptr;
};

} // namespace lumaret
