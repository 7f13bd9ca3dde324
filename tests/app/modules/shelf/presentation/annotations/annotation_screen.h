#pragma once

// A reading screen without the reading page: the notes database in a temporary folder, the
// reader controller of one book with a known page count, the navigation service over a 1280×720
// root window and both languages, Thai first.
#include "modules/shelf/presentation/controllers/book_reader_controller.h"

#include "core/localization/app_translations.h"
#include "core/utils/landscape_lock.h"
#include "shared/widgets/custom_dialog_card.h"

#include "platform/navigation/navigation_service.h"
#include "platform/navigation/snackbar_view.h"

#include "tests/app/modules/shelf/presentation/reader_services.h"
#include "tests/app/support/registered_localization.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumaret::test {

class AnnotationScreen : public ::testing::Test {
protected:
    void SetUp() override {
        LandscapeLock::setLandscapeLocked(false);
        registeredLocalization().init(AppTranslations::tables(), QStringLiteral("th"));
        root.resize(1280, 720);
        navigation.emplace(std::make_unique<NavigationService>());
        NavigationService::current().attach(&root);
        root.show();
        reader =
            std::make_unique<BookReaderController>(BookRecord(QJsonObject{{"f10", kBook}, {"f04", "A book"}}),
                                                   []() -> QCoro::Task<bool> { co_return false; });
        reader->totalPages = 40;
    }
    void TearDown() override {
        navigation.reset();
        reader.reset();
        LandscapeLock::setLandscapeLocked(false);
    }

    void language(const char* code) { registeredLocalization().changeLanguage(QString::fromLatin1(code)); }

    // The confirmation card on screen, if one is (a closed one may wait for its deletion).
    CustomDialogCard* dialog() {
        for (CustomDialogCard* card : root.findChildren<CustomDialogCard*>())
            if (card->isVisible())
                return card;
        return nullptr;
    }
    // The dialog's message as the reader sees it (the label holds styled text).
    static QString shownText(const QLabel* label) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    // The sheet of that kind on screen, if one is.
    template <class W> W* sheet() {
        W* found = nullptr;
        spinUntil(
            [&] {
                for (W* w : root.findChildren<W*>())
                    if (w->isVisible())
                        found = w;
                return found != nullptr;
            },
            1000);
        return found;
    }
    bool overlaysGone() {
        return spinUntil([] { return !NavigationService::current().isOverlayOpen(); }, 2000);
    }
    // Lets queued work (a dialog's answer, a finished write) run.
    static void settle(int ms = 50) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QList<NoteRow> storedNotes() { return await(services.notes->getNotesForBook(kBook)); }

    static inline const QString kBook = QStringLiteral("ANN1");
    ReaderServices services{QStringLiteral("http://127.0.0.1:9")};
    QWidget root;
    std::optional<ScopedOverride<NavigationService>> navigation;
    std::unique_ptr<BookReaderController> reader;
};

} // namespace lumaret::test
