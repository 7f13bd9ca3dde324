/*
 * On init it reads the book's saved CFI from the preferences and starts the preparation without
 * waiting. initializeEpubController wraps prepare, which checks the book code, awaits
 * downloadEpubFile for a local path, checks that the file exists and hands it to the opener. Every
 * step reports through isLoading, errorMessage and downloadProgress. Each coroutine holds a
 * QPointer to the controller and checks it after its await, so a controller destroyed mid-download
 * writes nothing. On close the opened document is released.
 */
#include "modules/video_player/presentation/controllers/ziduvar_az_uve_rod_controller.h"

#include "core/storage/app_prefs.h"
#include "modules/commerce/data/models/store_content_urls.h"
#include "modules/shelf/data/models/book_record.h"

#include "platform/async/fire_and_forget.h"
#include "platform/registry/registry.h"

#include <QFile>
#include <QPointer>

namespace lumaret {

namespace {

const QString kDownloadFailed = QStringLiteral("ไม่สามารถดาวน์โหลดไฟล์ EPUB ได้: ");
const QString kLoadFailed = QStringLiteral("เกิดข้อผิดพลาดในการโหลด EPUB: ");

} // namespace

ZiduvarAzUveRodController::ZiduvarAzUveRodController(QJsonObject book, EpubOpener open)
    : book(std::move(book)), _open(std::move(open)) {}

ZiduvarAzUveRodController::~ZiduvarAzUveRodController() = default;

QString ZiduvarAzUveRodController::bookCode() const {
    return BookRecord(book).code();
}

void ZiduvarAzUveRodController::onInit() {
    loadSavedPosition();
    // onInit returns before the download or the opening ends; failures arrive later through
    // errorMessage.
    fireAndForget(initializeEpubController(), QStringLiteral("free EPUB"));
}

void ZiduvarAzUveRodController::onClose() {
    saveCurrentPosition();
    // Resetting the optional releases the opened document after saveCurrentPosition, which stores
    // nothing.
    _epubController.reset();
}

void ZiduvarAzUveRodController::loadSavedPosition() {
    // When no AppPrefs is registered, savedCfi keeps its default empty value.
    if (Registry::instance().isRegistered<AppPrefs>())
        savedCfi.set(registered<AppPrefs>().epubCfi(bookCode()));
}

void ZiduvarAzUveRodController::saveCurrentPosition() {}

QCoro::Task<> ZiduvarAzUveRodController::initializeEpubController() {
    QPointer<ZiduvarAzUveRodController> self(this);
    isLoading.set(true);
    errorMessage.set(QString());
    try {
        // prepare's exceptions, including the one downloadEpubFile never throws but FreeEpubFiles
        // may, surface at the co_await below, inside this try.
        auto preparing = prepare();
        co_await std::move(preparing);
    } catch (...) {
        // Whatever went wrong, the page must not stay loading for ever.
        if (self) {
            // describeException turns whatever was thrown into text, so even a non-std exception
            // ends loading with a message.
            errorMessage.set(kLoadFailed + describeException(std::current_exception()));
            isLoading.set(false);
        }
    }
}

QCoro::Task<> ZiduvarAzUveRodController::prepare() {
    QPointer<ZiduvarAzUveRodController> self(this);
    const QString code = bookCode();
    // With no code nothing is downloaded, and the message is set here directly rather than through
    // a throw.
    if (code.isEmpty()) {
        errorMessage.set(QStringLiteral("ไม่พบรหัสที่ใช้ download หนังสือ (f10) สำหรับโหลด EPUB"));
        isLoading.set(false);
        co_return;
    }
    QCoro::Task<std::optional<QString>> fetch = downloadEpubFile(code, languageCode.value());
    const std::optional<QString> path = co_await std::move(fetch);
    // The controller may have been destroyed during the download; then no member is touched.
    if (!self)
        co_return;
    // A nullopt path means downloadEpubFile already set errorMessage, so only the loading flag is
    // cleared here.
    if (!path) {
        isLoading.set(false);
        co_return;
    }
    // A returned path is checked again, because a transfer can end without the file in place.
    if (!QFile::exists(*path)) {
        errorMessage.set(QStringLiteral("ไฟล์ EPUB ไม่พบในเครื่องหลังจากดาวน์โหลด: ") + *path);
        isLoading.set(false);
        co_return;
    }
    try {
        _epubController = _open(*path);
        // No view ever shows the document, so its loading state, and isLoading, stay as they are.
    } catch (const FreeEpubError& error) {
        // Each of the three reasons sets its own message; the flag is cleared once after the
        // switch.
        switch (error.reason()) {
        case FreeEpubError::Reason::Missing:
            // Gone since it was found (another program, the user): nothing to delete.
            errorMessage.set(QStringLiteral("ไม่พบไฟล์ EPUB ที่ระบุ: ") + *path);
            break;
        case FreeEpubError::Reason::NotAnEpub:
            // A stored file that does not open would be found again at every opening: fetch it anew.
            QFile::remove(*path);
            errorMessage.set(QStringLiteral("ไม่สามารถโหลดเอกสาร EPUB ได้"));
            break;
        case FreeEpubError::Reason::Failed:
            errorMessage.set(kLoadFailed + QString::fromUtf8(error.what()));
            break;
        }
        isLoading.set(false);
    }
}

QCoro::Task<std::optional<QString>> ZiduvarAzUveRodController::downloadEpubFile(QString code,
                                                                                QString language) {
    QPointer<ZiduvarAzUveRodController> self(this);
    try {
        // filePath gives nullopt for a code it rejects as a file name; the throw lands in the
        // catch below, so it is reported as a download failure.
        const std::optional<QString> path = FreeEpubFiles::filePath(code, language);
        if (!path)
            throw FreeEpubError("the book code is not a safe file name");
        FreeEpubFiles::ensureFolder();
        // A stored file is returned at once, and downloadProgress is left as it was.
        if (QFile::exists(*path))
            co_return path;
        downloadProgress.set(0.0);
        QCoro::Task<> transfer = FreeEpubFiles::download(
            StoreContentUrls::epubUrl(code, language), *path, [self](qint64 received, qint64 total) {
                if (self && total > 0)
                    self->downloadProgress.set(static_cast<double>(received) / static_cast<double>(total));
            });
        co_await std::move(transfer);
        co_return path;
    } catch (...) {
        // Every failure in this function, the rejected code included, gets the download prefix.
        if (self)
            errorMessage.set(kDownloadFailed + describeException(std::current_exception()));
    }
    // Reached only after a caught failure.
    co_return std::nullopt;
}

} // namespace lumaret
