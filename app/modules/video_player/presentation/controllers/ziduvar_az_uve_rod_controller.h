#pragma once

#include "modules/video_player/data/services/free_epub_files.h"

#include "platform/observable/rx.h"
#include "platform/registry/controller.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lumaret {

// Fetches a free book's EPUB edition into the documents folder (once; later openings use the
// stored file) and opens it, reporting progress and errors in observable values. Registered while
// the book's detail page, opened from the free list, is open; nothing shows these values. A
// download still running when the page closes goes on and keeps its file.
class ZiduvarAzUveRodController : public QObject, public Controller {
    Q_OBJECT
public:
    // Opens a stored file as a document; throws when it cannot.
    using EpubOpener = std::function<EpubDocument(const QString& path)>;

    // `book` is the tapped BookRecord map; its "f10" names the file. `open` stands in for the
    // EPUB reader (tests).
    explicit ZiduvarAzUveRodController(QJsonObject book, EpubOpener open = &FreeEpubFiles::open);
    ~ZiduvarAzUveRodController() override;

    void onInit() override;
    void onClose() override;

    // The whole preparation: the download when the file is missing, then the opening. Every
    // failure ends in errorMessage with isLoading false.
    QCoro::Task<> initializeEpubController();
    // Stores nothing: no reading position is kept for the free EPUBs.
    void saveCurrentPosition();

    QString bookCode() const;
    const std::optional<EpubDocument>& epubController() const { return _epubController; }

    const QJsonObject book;
    Rx<bool> isLoading{true};
    Rx<QString> errorMessage;
    Rx<double> downloadProgress{0.0};
    Rx<QString> languageCode{QStringLiteral("th")};
    Rx<QString> savedCfi;

private:
    void loadSavedPosition();
    // The steps of initializeEpubController; what they throw, it reports.
    QCoro::Task<> prepare();
    // The file's path once it is there, or nullopt with errorMessage set.
    QCoro::Task<std::optional<QString>> downloadEpubFile(QString code, QString language);

    EpubOpener _open;
    std::optional<EpubDocument> _epubController;
};

} // namespace lumaret
