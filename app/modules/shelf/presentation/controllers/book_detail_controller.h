#pragma once

#include "platform/observable/rx.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace lumaret {

class BookSampleProvider;

// The state of one opening of a book's detail page: the book's values as shown, its ten sample
// addresses and the one check of whether the sample exists. Owned by its page; the check started
// at construction is dropped when the controller goes.
class BookDetailController : public QObject {
    Q_OBJECT
public:
    enum class Sample { Pending, Available, Unavailable };

    // Over a new BookSampleProvider.
    explicit BookDetailController(QJsonObject book, QObject* parent = nullptr);
    // Takes ownership of the provider.
    BookDetailController(QJsonObject book, std::unique_ptr<BookSampleProvider> provider, QObject* parent);
    ~BookDetailController() override;

    const QJsonObject& book() const { return _book; }
    QString title() const;
    QString author() const;
    QString description() const;
    QString code() const;
    QString coverUrl() const;
    // A book whose category links (or its nested record's) name the category "Digital Book".
    bool isDigital() const;
    static bool isDigital(const QJsonObject& book);

    const QStringList& previewImageUrls() const { return _previewImageUrls; }
    // The sample section and the enabled sample button show while the check is pending or
    // answered true, for a book with a code that is not digital.
    bool showsSample() const;
    bool sampleButtonEnabled() const;

    Rx<Sample> sample{Sample::Pending};

private:
    static QCoro::Task<> check(QPointer<BookDetailController> self,
                               std::shared_ptr<BookSampleProvider> provider, QString url);

    QJsonObject _book;
    std::shared_ptr<BookSampleProvider> _provider;
    QStringList _previewImageUrls;
};

} // namespace lumaret
