#pragma once

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class OrderRepository;
class StoreRepository;

// The store: its book list for the search text, the voice search, and the activation of a paid
// order from its QR code with a dialog for every outcome. Made by the "/store" route's binding and
// removed with the route.
class StoreController : public QObject, public Controller {
    Q_OBJECT
public:
    // Takes ownership of both repositories.
    StoreController(std::unique_ptr<StoreRepository> storeRepository,
                    std::unique_ptr<OrderRepository> orderRepository);
    ~StoreController() override;

    void onInit() override;
    void onClose() override;

    // Replaces the list with the store's books for the trimmed search text. A load started later
    // wins: an earlier answer arriving after it is dropped.
    QCoro::Task<> loadBooks();
    // Opens the QR scanner and checks the order of the code it reads (trimmed; nothing when empty).
    // Does nothing while the scanner is open or an order is being checked.
    QCoro::Task<> openQrScanner();
    // Looks the order up and acts on its payment status; every outcome ends in a dialog. A code
    // arriving while another order is still being checked is dropped.
    QCoro::Task<> checkOrderFromQr(QString code);
    // Fills the search field from speech; a final result searches.
    QCoro::Task<> startVoiceSearch();

    // The dialogs' texts (also what tests compare).
    static QString notFoundMessage(const QString& code);
    static QString emptyOrderMessage(const QString& code);
    static QString unsupportedMessage(const QString& code, int status);
    static QString pendingMessage(const QString& code);
    static QString successMessage(const QString& code);
    static QString processFailedMessage(const QString& code);

    Rx<QString> searchText;
    Rx<bool> isLoading{false};
    Rx<QJsonArray> books;
    // Passed as the list's free flag; nothing changes it.
    Rx<bool> freeOnly{false};
    // From a scanned code's look-up until its outcome's dialog is up (processing included): the
    // look-up and the processing may take 25 s, and a second scan of the same paid order then
    // would activate it twice.
    Rx<bool> isCheckingOrder{false};

private:
    QCoro::Task<> processOrder(int orderId, QString orderCode);
    static void showPendingPaymentDialog(const QString& orderCode);
    static void showOrderError(const QString& title, const QString& message);
    static void showSuccessDialog(const QString& orderCode);

    std::unique_ptr<StoreRepository> _storeRepository;
    std::unique_ptr<OrderRepository> _orderRepository;
    quint64 _generation = 0;
    bool _listening = false;
    bool _scannerOpen = false;
};

} // namespace lumaret
