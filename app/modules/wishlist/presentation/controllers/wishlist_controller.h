#pragma once

#include "modules/wishlist/data/models/interested_book.h"

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The wishlist: the books the user marked as wanted (the local table of DbHelper), shown five to
// a page, a selection by book code, and the inquiry about the selection sent to the staff's chat.
// Registered for the whole run by start-up, which loads the table at once.
class WishlistController : public QObject, public Controller {
    Q_OBJECT
public:
    static constexpr int itemsPerPage = 5;

    void onInit() override;
    void onClose() override;

    // Replaces the list with the table's rows and returns to the first page; the selection stays.
    // A database error ends the loading state with an error snack bar and sets loadError (the
    // page shows it); the list keeps its content.
    QCoro::Task<> loadInterestedBooks();
    // Adds the book (a BookRecord map) unless its code is already in the table (the amber
    // "แจ้งเตือน" snack bar), then reloads. A write the database refuses gets the red "ล้มเหลว".
    QCoro::Task<> addInterestedBook(QJsonObject book);

    int totalPages() const;
    QList<InterestedBook> paginatedBooks() const;
    void nextPage();
    void previousPage();

    bool isSelected(const QString& bookCode) const;
    void toggleSelection(const QString& bookCode);
    void toggleSelectAll();
    void clearSelection();

    // Deletes the rows of every selected code, one after the other, then reloads. When the
    // database refuses, the red "ล้มเหลว" snack bar says so and the codes not deleted stay selected.
    QCoro::Task<> deleteSelected();
    // The inquiry text for the selection and the note; empty when nothing is selected.
    QString inquiryText() const;
    // Hands the inquiry to the chat in the background; the note is cleared once it was handed over.
    void sendInquiryToLine();

    // The name the inquiry gives: "Guest" without a stored profile, "User" when the profile names
    // nobody or cannot be read.
    static QString customerName();

    Rx<QList<InterestedBook>> interestedBooks;
    Rx<bool> isLoading{false};
    Rx<QSet<QString>> selectedBookIds;
    // The inquiry note field's text.
    Rx<QString> noteText;
    Rx<int> pageIndex{0};
    // Why the table could not be read at the last load (a damaged or unreadable file); empty once
    // a load has read it.
    Rx<QString> loadError;

    // The red snack bars' messages for a write the database refused.
    static QString addFailedMessage(const QString& bookName);
    static QString deleteFailedMessage();

private:
    QCoro::Task<> handOver(QString text);
    void startLoad();
};

} // namespace lumaret
