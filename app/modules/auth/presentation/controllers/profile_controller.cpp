/*
 * Implements the profile screen's controller. onInit starts three independent coroutines that fill
 * the observable name, address, id and device card, and write the account's e-books as rows
 * through the cached-books writer. The profile load applies the stored user JSON first, then a
 * fresh answer from the repository, and saves that fresh copy back to preferences. The
 * synchronisation is a static coroutine over a shared SyncState, so it reads the repository and
 * the latest user id without touching the controller. It may run once more after adding books to
 * the shelf, but only while the API session id is unchanged. Account deletion reports its outcome
 * in snack bars and signs out on success.
 */
#include "modules/auth/presentation/controllers/profile_controller.h"

#include "core/api/api_session.h"
#include "core/auth_manager/auth_manager.h"
#include "core/constants/app_config.h"
#include "core/constants/app_settings.h"
#include "core/device/device_util.h"
#include "core/storage/app_prefs.h"
#include "modules/shelf/data/models/book_record.h"
#include "modules/shelf/data/models/list_envelope.h"
#include "modules/shelf/data/providers/cached_book_database.h"
#include "modules/shelf/data/services/cached_book_row_writer.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include <stdexcept>
#include <utility>

namespace lumaret {

namespace {

// Thrown for profile or list data of the wrong JSON type; every coroutine here catches it as
// std::exception and only logs it.
class ProfileDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Snack bar backgrounds: red for a failed account deletion, green for a successful one.
const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kGreen(0x4C, 0xAF, 0x50);

// A missing member and an explicit JSON null are treated alike, so both fall through to the next
// key or to the default.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// The first present member of `keys`; it must be text. Absent from all: nullopt.
std::optional<QString> textMember(const QJsonObject& user, std::initializer_list<const char*> keys) {
    // Keys are tried in the order given, so the first present key wins; e.g. {"f02","name"} with
    // f02 absent and name "Ann" yields "Ann".
    for (const char* key : keys) {
        const QJsonValue value = user.value(QLatin1String(key));
        if (isAbsent(value))
            continue;
        // A present member of another type stops the search instead of trying the next key, and
        // the throw aborts applyUser and its caller.
        if (!value.isString())
            throw ProfileDataError(std::string("the profile's ") + key + " is not text");
        return value.toString();
    }
    return std::nullopt;
}

// The user id: "f01", else "id", each as its text form.
std::optional<QString> idMember(const QJsonObject& user) {
    // Unlike textMember, a value of any present type is accepted and turned into text by
    // BookRecord::textOf, so a numeric id also works.
    for (const char* key : {"f01", "id"}) {
        const QJsonValue value = user.value(QLatin1String(key));
        if (!isAbsent(value))
            return BookRecord::textOf(value);
    }
    return std::nullopt;
}

// Every snack bar from this file sits at the bottom with white text; only the title, message and
// background vary.
void snack(const QString& title, const QString& message, const QColor& background) {
    SnackbarOptions options;
    options.title = title;
    options.message = message;
    options.position = SnackPosition::Bottom;
    options.background = background;
    options.foreground = Qt::white;
    NavigationService::current().showSnackbar(options);
}

// A missing or null total counts as 0.
int totalOf(const QJsonObject& body) {
    const QJsonValue total = body.value(QLatin1String("total"));
    if (isAbsent(total))
        return 0;
    // Rejects non-numbers and fractions: 12.0 passes as 12, while 12.5 or "12" throws.
    if (!total.isDouble() || total.toDouble() != static_cast<double>(total.toInteger()))
        throw ProfileDataError("the list's total is not an integer");
    return static_cast<int>(total.toInteger());
}

// Builds <server>/book_cover/cover_<code>.jpg, taking the server from the pageImageServerUrl
// setting or its fallback; the code is percent-encoded so that a '/' or a space stays inside one
// path segment.
QString coverAddress(const QString& code) {
    return AppConfig::serverBaseUrl(QStringLiteral("pageImageServerUrl"),
                                    QStringLiteral("https://images.lumaret.example")) +
           QStringLiteral("/book_cover/cover_") + QString::fromLatin1(QUrl::toPercentEncoding(code)) +
           QStringLiteral(".jpg");
}

} // namespace

// A null repository is replaced by a default AuthRepository; the unique_ptr then converts into the
// shared repository member.
ProfileController::ProfileController(std::unique_ptr<AuthRepository> repo)
    : repository(repo ? std::move(repo) : std::make_unique<AuthRepository>()) {
    // The placeholder shows until a stored or fresh profile sets a real address.
    email.set(placeholderEmail());
    // Every change of userId is mirrored into the shared SyncState, so a synchronisation that
    // outlives the page still reads the latest id; the lambda captures the shared state, not this.
    userId.subscribe(this, [state = _sync](const QString& id) { state->userId = id; });
}

ProfileController::~ProfileController() = default;

ProfileController& ProfileController::to() {
    return *Registry::instance().find<ProfileController>();
}

QString ProfileController::placeholderEmail() {
    return AppSettings::text(QStringLiteral("profileEmailPlaceholder"),
                             QStringLiteral("guest@lumaret.example"));
}

// The three tasks do not depend on each other: a failure in one is only logged and does not stop
// the others.
void ProfileController::onInit() {
    fireAndForget(loadUserProfile(), QStringLiteral("profile load"));
    fireAndForget(syncAndLoadBooks(), QStringLiteral("profile synchronisation"));
    fireAndForget(loadDeviceInfo(), QStringLiteral("profile device information"));
}

// With fresh false (the stored copy), a missing name becomes "User" and a missing address or id
// becomes empty. With fresh true (the server's answer), a missing member keeps the current value,
// so a sparse answer never blanks what the stored copy gave.
void ProfileController::applyUser(const QJsonObject& user, bool fresh) {
    const std::optional<QString> name = textMember(user, {"f02", "name", "username"});
    const std::optional<QString> address = textMember(user, {"f04", "email"});
    const std::optional<QString> id = idMember(user);
    const QString first = textMember(user, {"first_name", "f05"}).value_or(QString());
    const QString last = textMember(user, {"last_name"}).value_or(QString());
    userName.set(name.value_or(fresh ? userName.value() : QStringLiteral("User")));
    email.set(address.value_or(fresh ? email.value() : QString()));
    userId.set(id.value_or(fresh ? userId.value() : QString()));
    // Reads userName after it was set above, so without a first name the full name is the resolved
    // user name; first "Ann" with last "" gives "Ann" after trimming.
    fullName.set(first.isEmpty() ? userName.value() : (first + QLatin1Char(' ') + last).trimmed());
}

QCoro::Task<> ProfileController::loadUserProfile() {
    // Lets the code after the fetch detect that the page was destroyed while it waited.
    QPointer<ProfileController> self(this);
    try {
        AppPrefs& prefs = registered<AppPrefs>();
        const std::optional<QString> stored = prefs.userJson();
        // An absent or empty stored string goes straight on to the fresh fetch; one that is not a
        // JSON object throws, which skips the fetch as well.
        if (stored && !stored->isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
            if (!document.isObject())
                throw ProfileDataError("the stored profile is not a JSON object");
            applyUser(document.object(), false);
        }
        const std::optional<QString> token = prefs.token();
        // Without a token there is no session to ask, so only the stored copy is shown.
        if (!token || token->isEmpty())
            co_return;
        QCoro::Task<ApiAnswer> fetch = repository->getUserProfile();
        const ApiAnswer answer = co_await std::move(fetch);
        // The controller may have been deleted during the request; nothing after this line may
        // touch its members without this check.
        if (!self)
            co_return;
        const QJsonValue body = answer.json();
        // An answer that is not an object is ignored silently and leaves the stored values in
        // place.
        if (!body.isObject())
            co_return;
        applyUser(body.toObject(), true);
        // The fresh profile is saved as compact JSON, so the next visit's stored copy starts from
        // it.
        QCoro::Task<> save = registered<AppPrefs>().saveUser(
            QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)));
        co_await std::move(save);
    } catch (const std::exception& error) {
        qDebug() << "profile load ended:" << error.what();
    }
}

QCoro::Task<> ProfileController::syncAndLoadBooks() {
    // The current repository is handed to the shared state before the run, which keeps it alive
    // after the controller is gone.
    _sync->repository = repository;
    // -1 marks the first run; the session id captured here is what a re-run is checked against.
    QCoro::Task<> run = syncOnce(_sync, -1, ApiSession::current().sessionId());
    co_await std::move(run);
}

QCoro::Task<> ProfileController::syncOnce(std::shared_ptr<SyncState> state, int previousShelfTotal,
                                          quint64 session) {
    // Counted at the start of each run: syncRuns() is 1 after the first run and 2 after a re-run.
    ++state->runs;
    // A local copy holds the repository for the whole of this run, including across its
    // suspensions.
    const std::shared_ptr<AuthRepository> repository = state->repository;
    try {
        QCoro::Task<ApiAnswer> fetchBooks = repository->getBooksFromApi();
        const ApiAnswer books = co_await std::move(fetchBooks);
        const QJsonValue booksBody = books.json();
        if (!booksBody.isObject())
            throw ProfileDataError("the e-book answer is not a JSON object");
        const QJsonObject booksObject = booksBody.toObject();
        // The list comes from "data", else from "items". If both are absent the list is empty; a
        // value that is not an array throws and ends the run before any rows are written.
        QJsonValue list = booksObject.value(QLatin1String("data"));
        if (isAbsent(list))
            list = booksObject.value(QLatin1String("items"));
        if (!isAbsent(list) && !list.isArray())
            throw ProfileDataError("the e-book list is not a list");
        const QJsonArray items = list.toArray();
        const int ebookTotal = totalOf(booksObject);

        // The shelf step has its own try, so its failure, including one from toggleShelf, still
        // lets the rows below be written.
        try {
            QCoro::Task<ApiAnswer> fetchShelf = repository->getShelfInfo();
            const ApiAnswer shelf = co_await std::move(fetchShelf);
            // An answer that is not an object becomes an empty object, so its total counts as 0.
            const int shelfTotal = totalOf(shelf.json().toObject());
            // One re-run at most, and only while adding makes the shelf grow: a service that
            // keeps the shelf short is not asked again every second.
            const bool firstRun = previousShelfTotal < 0;
            const bool grew = firstRun || shelfTotal > previousShelfTotal;
            // Books are added only while the shelf holds fewer than the e-book total and fewer
            // than kSmallShelf (10), on the first run or when the shelf grew. Example: a first run
            // with ebookTotal 5 and shelfTotal 2 adds the unshelved items; a re-run that still
            // finds 2 adds nothing.
            if (shelfTotal < ebookTotal && shelfTotal < kSmallShelf && grew) {
                int added = 0;
                for (const QJsonValue& entry : items) {
                    const QJsonObject item = entry.toObject();
                    // Items already on the shelf by either flag are skipped, as are items without
                    // a nested record carrying f01, the value toggleShelf is given.
                    if (item.value(QLatin1String("is_in_shelf")).toBool() ||
                        item.value(QLatin1String("is_shelved")).toBool())
                        continue;
                    const QJsonValue nested = item.value(QLatin1String("q58t050"));
                    if (!nested.isObject() || isAbsent(nested.toObject().value(QLatin1String("f01"))))
                        continue;
                    QCoro::Task<ApiAnswer> add = repository->toggleShelf(
                        BookRecord::textOf(nested.toObject().value(QLatin1String("f01"))));
                    co_await std::move(add);
                    ++added;
                }
                // Only a first run that added something schedules a re-run, and only once per
                // SyncState. The re-run gets the shelf total seen now, so it can tell whether the
                // shelf grew.
                if (added > 0 && firstRun && !state->rerunScheduled) {
                    state->rerunScheduled = true;
                    QCoro::Task<> pause = Clock::current().sleep(kRerunDelay);
                    co_await std::move(pause);
                    // The page may have gone meanwhile, the rows are still the user's; not so
                    // once the user has signed out (or another has signed in).
                    if (ApiSession::current().sessionId() != session) {
                        qDebug() << "profile synchronisation: the session ended, no re-run";
                        co_return;
                    }
                    QCoro::Task<> again = syncOnce(state, shelfTotal, session);
                    co_await std::move(again);
                    // The re-run writes the rows itself, so this run returns without writing them
                    // too; when nothing was added, or this is the re-run, control falls through to
                    // the write.
                    co_return;
                }
            }
        } catch (const std::exception& error) {
            // The comparison is abandoned; the rows are still written.
            qDebug() << "profile synchronisation: shelf comparison skipped:" << error.what();
        }

        // Read after the shelf step and stamped on every row.
        QCoro::Task<QString> fetchDevice = DeviceUtil::getDeviceId();
        const QString deviceId = co_await std::move(fetchDevice);
        // Read now rather than at the start, so an id that the profile load set during the awaits
        // above is used.
        const QString uid = state->userId;
        // A row without its owner would show on every account's offline shelf.
        if (uid.isEmpty()) {
            qDebug() << "profile synchronisation: no user id yet, no rows written";
            co_return;
        }
        // One timestamp serves every row of this run as the last access of a book not yet
        // recorded.
        const qint64 now = Clock::current().nowMs();
        // A book already recorded keeps its size and last access (its place in the cache's
        // eviction order).
        const QSet<QString> keep{QStringLiteral("sizeMB"), QStringLiteral("last_accessed")};
        // Made a batch at a time, on the turn that writes it; an entry without a code gets none.
        CachedBookRowWriter::RowMaker rowsOf = [items, deviceId, uid, now](qsizetype from, qsizetype to) {
            // The maker captures the items and stamps by value, so the writer can make later
            // batches on its own; from and to are item indices, with to excluded.
            QList<CachedBookRow> rows;
            for (qsizetype i = from; i < to; ++i) {
                const QJsonObject item = items.at(i).toObject();
                const QJsonValue nested = item.value(QLatin1String("q58t050"));
                const QString code = nested.isObject()
                                         ? BookRecord::textOf(nested.toObject().value(QLatin1String("f10")))
                                         : QString();
                // Items without a nested f10 code are dropped, so a batch may hold fewer rows than
                // to minus from.
                if (code.isEmpty())
                    continue;
                const bool shelved = item.value(QLatin1String("is_in_shelf")).toBool() ||
                                     item.value(QLatin1String("is_shelved")).toBool();
                // Passing an empty existing map gives each row a fresh size and last access; the
                // keep set handed to the writer names those two columns.
                rows.append(cachedRowFor(nested.toObject(), shelved, deviceId, uid, now, {}));
            }
            return rows;
        };
        // The rows are the account's, not this page's: the writer goes on with them when the
        // page is left, a turn of the event loop per transaction, until the user signs out.
        QCoro::Task<> write =
            CachedBookRowWriter::instance().write(uid, items.size(), std::move(rowsOf), keep);
        // The count passed to the writer is the number of candidate items, not of rows, because
        // items without a code are skipped inside the maker.
        co_await std::move(write);
    } catch (const std::exception& error) {
        qDebug() << "profile synchronisation ended:" << error.what();
    }
}

QVariantMap ProfileController::cachedRowFor(const QJsonObject& book, bool shelved, const QString& deviceId,
                                            const QString& uid, qint64 nowMs, const QVariantMap& existing) {
    // The f10 code becomes the row id and the cover name; the product id comes from f01.
    const QString code = BookRecord::textOf(book.value(QLatin1String("f10")));
    const QString productText = BookRecord::textOf(book.value(QLatin1String("f01")));
    // product_id is stored only for a plain decimal that fits a qlonglong: "123" gives 123, while
    // "12a" or a number too long for 64 bits gives a null QVariant.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    bool fits = false;
    const qlonglong product = decimal.match(productText).hasMatch() ? productText.toLongLong(&fits) : 0;
    const QString title = BookRecord::textOf(book.value(QLatin1String("f04")));

    QVariantMap row;
    // Without an existing row, size starts at 0.0 and last access at nowMs; with one, both are
    // copied from it, and a key it lacks copies as an invalid QVariant.
    if (existing.isEmpty()) {
        row.insert(QStringLiteral("sizeMB"), 0.0);
        row.insert(QStringLiteral("last_accessed"), nowMs);
    } else {
        row.insert(QStringLiteral("sizeMB"), existing.value(QStringLiteral("sizeMB")));
        row.insert(QStringLiteral("last_accessed"), existing.value(QStringLiteral("last_accessed")));
    }
    row.insert(QStringLiteral("id"), code);
    row.insert(QStringLiteral("product_id"), fits ? QVariant(product) : QVariant());
    // An empty title is stored as "Unknown Title".
    row.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Unknown Title") : title);
    row.insert(QStringLiteral("coverUrl"), coverAddress(code));
    // The flag is stored as 1 or 0 rather than as a bool.
    row.insert(QStringLiteral("is_shelved"), shelved ? 1 : 0);
    row.insert(QStringLiteral("device_id"), deviceId);
    row.insert(QStringLiteral("user_id"), uid);
    return row;
}

QCoro::Task<> ProfileController::loadDeviceInfo() {
    QPointer<ProfileController> self(this);
    try {
        QCoro::Task<QMap<QString, QString>> fetchInfo = DeviceUtil::getFullDeviceInfo();
        QMap<QString, QString> info = co_await std::move(fetchInfo);
        QCoro::Task<QString> fetchId = DeviceUtil::getDeviceId();
        const QString id = co_await std::move(fetchId);
        // The device lookups may outlast the page; deviceInfo is set only while the page still
        // exists.
        if (!self)
            co_return;
        // The id from getDeviceId replaces any device_id the full information already held.
        info.insert(QStringLiteral("device_id"), id);
        // The card names this machine as the system reports it; nothing is made up.
        const auto fill = [&info](const QString& key, const QString& value) {
            // Fills gaps only: a key the device information already has, or an empty system value,
            // is left as it is.
            if (!info.contains(key) && !value.isEmpty())
                info.insert(key, value);
        };
        // model falls back to the host name, os to the product type, os_version to the product
        // version and machine to the CPU architecture.
        fill(QStringLiteral("model"), QSysInfo::machineHostName());
        fill(QStringLiteral("os"), QSysInfo::productType());
        fill(QStringLiteral("os_version"), QSysInfo::productVersion());
        fill(QStringLiteral("machine"), QSysInfo::currentCpuArchitecture());
        deviceInfo.set(info);
    } catch (const std::exception& error) {
        qDebug() << "profile device information not read:" << error.what();
    }
}

QCoro::Task<> ProfileController::deleteUserAccount() {
    QPointer<ProfileController> self(this);
    try {
        QCoro::Task<ApiAnswer> request = repository->deleteAccount();
        const ApiAnswer answer = co_await std::move(request);
        // A request that throws goes to the catch below; an answer that arrives is judged by
        // deletionOutcome.
        const AuthRepository::DeletionOutcome outcome = AuthRepository::deletionOutcome(answer);
        if (!outcome.done) {
            // A refusal shows the service's message, or a fixed text when it sent none, and leaves
            // the user signed in.
            snack(QStringLiteral("ล้มเหลว"),
                  outcome.message.isEmpty() ? QStringLiteral("ไม่สามารถลบบัญชีผู้ใช้ได้ในขณะนี้") : outcome.message,
                  kRedAccent);
            co_return;
        }
        // Shown before the logout is awaited.
        snack(QStringLiteral("สำเร็จ"), QStringLiteral("ลบบัญชีผู้ใช้งานเรียบร้อยแล้ว"), kGreen);
        QCoro::Task<> logout = registered<AuthManager>().logout();
        co_await std::move(logout);
    } catch (const std::exception& error) {
        // Any thrown error lands here, including one from the logout after the success snack bar,
        // and it shows the red error snack bar.
        qDebug() << "account deletion failed:" << error.what();
        snack(QStringLiteral("เกิดข้อผิดพลาด"), QStringLiteral("การเชื่อมต่อล้มเหลวหรือไม่มีสิทธิ์ดำเนินการ"), kRedAccent);
    }
}

} // namespace lumaret
