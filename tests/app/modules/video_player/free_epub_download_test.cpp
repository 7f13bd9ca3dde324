// The free-book EPUB download against the sample service's page-image server.
#include "modules/video_player/presentation/controllers/ziduvar_az_uve_rod_controller.h"

#include "core/utils/portable_file_name.h"
#include "modules/shelf/data/services/download_limits.h"

#include "tests/app/modules/commerce/commerce_fixture.h"
#include "tests/app/modules/video_player/temporary_home.h"
#include "tests/support/await.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace lumaret {
namespace {

// Every EPUB request to the sample service falls under this prefix. The tests filter the recorded
// requests and aim misbehaviour rules by it.
const QString kEpubs = QStringLiteral("/images/epub_files/");

class FreeEpubDownloadTest : public test::CommerceFixture {
protected:
    // The task is awaited here, so when this returns the error message, the loading flag and the
    // opened document are all final.
    std::unique_ptr<ZiduvarAzUveRodController> prepare(const QJsonObject& book) {
        auto controller = std::make_unique<ZiduvarAzUveRodController>(book);
        test::await(controller->initializeEpubController());
        return controller;
    }
    // The stored name is the code with "_th.epub" appended, the same name the request path ends
    // in.
    static QString fileOf(const QString& code) { return FreeEpubFiles::folder() + "/" + code + "_th.epub"; }
    static QStringList folderEntries() {
        // Hidden and system entries are listed too, so no scratch file left by a transfer escapes
        // the empty-folder checks.
        return QDir(FreeEpubFiles::folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    test::TemporaryHome home;
};

TEST_F(FreeEpubDownloadTest, theFolderIsInTheDocumentsLocation) {
    EXPECT_TRUE(FreeEpubFiles::folder().startsWith(QDir::homePath()))
        << FreeEpubFiles::folder().toStdString();
    EXPECT_TRUE(FreeEpubFiles::folder().endsWith("/epub_books"));
}

TEST_F(FreeEpubDownloadTest, aFreeBookIsDownloadedOnceAndOpened) {
    std::vector<double> progress;
    auto controller = std::make_unique<ZiduvarAzUveRodController>(QJsonObject{{"f10", "EB1002"}});
    controller->downloadProgress.subscribe(&root,
                                           [&progress](const double& value) { progress.push_back(value); });
    test::await(controller->initializeEpubController());
    EXPECT_TRUE(controller->errorMessage.value().isEmpty()) << controller->errorMessage.value().toStdString();
    ASSERT_TRUE(controller->epubController().has_value());
    EXPECT_TRUE(controller->epubController()->entries.contains("META-INF/container.xml"));
    // Success leaves isLoading true; nothing in this test ever ends it.
    EXPECT_TRUE(controller->isLoading.value()) << "no view ever shows the document";
    EXPECT_TRUE(QFile::exists(fileOf("EB1002")));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    const QList<test::SampleRequest> asked = service.requests(kEpubs);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].path, kEpubs + "EB1002_th.epub");
    // The file server gets the book's path alone, with no authorization header.
    EXPECT_FALSE(asked[0].hasHeader("authorization")) << "the file server is not sent the session";

    // The recorded requests are cleared first, so the empty list checked after the second prepare
    // proves that the stored file was opened rather than fetched again.
    service.clearRequests();
    auto again = prepare(QJsonObject{{"f10", "EB1002"}});
    EXPECT_TRUE(again->epubController().has_value());
    EXPECT_TRUE(service.requests(kEpubs).isEmpty()) << "the stored file is used";
}

// Without a length the progress stays at 0 until the transfer ends, when the total is known.
TEST_F(FreeEpubDownloadTest, aDownloadWithoutLengthLeavesTheProgressAtZeroUntilItEnds) {
    std::vector<double> progress;
    auto controller = std::make_unique<ZiduvarAzUveRodController>(QJsonObject{{"f10", "CHUNKED-EB1005"}});
    controller->downloadProgress.subscribe(&root,
                                           [&progress](const double& value) { progress.push_back(value); });
    test::await(controller->initializeEpubController());
    EXPECT_TRUE(controller->errorMessage.value().isEmpty()) << controller->errorMessage.value().toStdString();
    EXPECT_TRUE(controller->epubController().has_value());
    // Only 0 and 1 may appear: without a declared length no fraction can be worked out during the
    // transfer.
    for (double value : progress)
        EXPECT_TRUE(value == 0.0 || value == 1.0) << value;
    const QList<test::SampleRequest> asked = service.requests(kEpubs);
    ASSERT_EQ(asked.size(), 1);
    // The requested path keeps the whole code, prefix included.
    EXPECT_EQ(asked[0].path, kEpubs + "CHUNKED-EB1005_th.epub");
}

TEST_F(FreeEpubDownloadTest, failuresLeaveNoFileAndSayWhy) {
    struct Case {
        const char* name;
        QString code;
        QString mode; // misbehaviour of the EPUB path, or empty
        QString messageStart;
    };
    const QString downloadFailed = QStringLiteral("ไม่สามารถดาวน์โหลดไฟล์ EPUB ได้: ");
    const Case cases[] = {
        {"unknown book", "EB9999", {}, downloadFailed},
        {"cut off", "EB1013", "truncate", downloadFailed},
        {"error page with 200", "EB1012", "html", QStringLiteral("ไม่สามารถโหลดเอกสาร EPUB ได้")},
        {"server error", "EB1005", "status", downloadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no rule, so a previous case's misbehaviour never leaks into the
        // next; the unknown-book case sets none at all.
        service.clearMisbehaviour();
        // A rule on kEpubs applies to every EPUB request, whichever book is asked.
        if (!c.mode.isEmpty()) {
            test::SampleMisbehaviour rule;
            rule.path = kEpubs;
            rule.mode = c.mode;
            ASSERT_TRUE(service.setMisbehaviour(rule));
        }
        auto controller = prepare(QJsonObject{{"f10", c.code}});
        // The "html" case gets a different text from the others: the body arrives with status 200
        // but fails to open, and that file is removed as well.
        EXPECT_TRUE(controller->errorMessage.value().startsWith(c.messageStart))
            << controller->errorMessage.value().toStdString();
        EXPECT_FALSE(controller->isLoading.value());
        EXPECT_FALSE(controller->epubController().has_value());
        EXPECT_FALSE(QFile::exists(fileOf(c.code)));
        // No final file and no scratch may remain after any failure.
        EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
    }
}

// What goes wrong while a stored file is opened: a file that vanished after the check is named,
// not deleted as if it were damaged; any other failure, whatever its type, is told and ends the
// loading.
TEST_F(FreeEpubDownloadTest, failuresWhileOpeningTheStoredFileSayWhatHappened) {
    // This first prepare downloads and stores the book. Its bytes are kept so each case can
    // restore the file, because some openers delete or overwrite it.
    ASSERT_TRUE(prepare(QJsonObject{{"f10", "EB1002"}})->errorMessage.value().isEmpty());
    const QString stored = fileOf("EB1002");
    QFile original(stored);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray epub = original.readAll();
    original.close();
    const QString failed = QStringLiteral("เกิดข้อผิดพลาดในการโหลด EPUB: ");
    struct Case {
        const char* what;
        // The opener is passed to the controller's constructor and replaces its opening step,
        // letting each case make that step fail in its own way.
        ZiduvarAzUveRodController::EpubOpener open;
        QString message; // exact, or the start when `startOnly`
        bool startOnly;
        bool fileStays;
    };
    const Case cases[] = {
        {"the file vanishes between the check and the open",
         [](const QString& path) {
             QFile::remove(path);
             return FreeEpubFiles::open(path);
         },
         QStringLiteral("ไม่พบไฟล์ EPUB ที่ระบุ: ") + stored, false, false},
        {"a standard error", [](const QString&) -> EpubDocument { throw std::runtime_error("read fault"); },
         failed + "read fault", false, true},
        {"memory runs out", [](const QString&) -> EpubDocument { throw std::bad_alloc(); }, failed, true,
         true},
        {"an error of no standard type", [](const QString&) -> EpubDocument { throw 7; }, failed, true, true},
        {"the stored file is not an EPUB",
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             file.write("<html>not a book</html>");
             file.close();
             return FreeEpubFiles::open(path);
         },
         QStringLiteral("ไม่สามารถโหลดเอกสาร EPUB ได้"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope closes the QFile, so the bytes are on disk before the controller
            // opens them.
            QFile file(stored);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(epub);
        }
        service.clearRequests();
        ZiduvarAzUveRodController controller(QJsonObject{{"f10", "EB1002"}}, c.open);
        // Everything the opener throws, even the int 7 that is no exception class, must be caught
        // inside the controller.
        EXPECT_NO_THROW(test::await(controller.initializeEpubController()));
        // For bad_alloc and the int only the prefix is fixed, and some text must follow it. For
        // the other cases the whole message is fixed, including the stored path when the file
        // vanished.
        if (c.startOnly) {
            EXPECT_TRUE(controller.errorMessage.value().startsWith(c.message))
                << controller.errorMessage.value().toStdString();
            EXPECT_GT(controller.errorMessage.value().size(), c.message.size())
                << "a text of the failure follows";
        } else {
            EXPECT_EQ(controller.errorMessage.value(), c.message);
        }
        EXPECT_FALSE(controller.isLoading.value());
        EXPECT_FALSE(controller.epubController().has_value());
        // The file survives the thrown failures. The vanished case removed it itself, and the
        // non-EPUB case has it removed.
        EXPECT_EQ(QFile::exists(stored), c.fileStays);
        EXPECT_TRUE(service.requests(kEpubs).isEmpty()) << "the stored file was used";
    }
}

TEST_F(FreeEpubDownloadTest, aBookWithoutOrWithAnUnsafeCodeAsksNothing) {
    auto none = prepare(QJsonObject{{"f04", "No code"}});
    // Without f10 the controller reports this message and stops loading.
    EXPECT_EQ(none->errorMessage.value(), QStringLiteral("ไม่พบรหัสที่ใช้ download หนังสือ (f10) สำหรับโหลด EPUB"));
    EXPECT_FALSE(none->isLoading.value());
    // Codes with a separator or ".." are refused with the download-failure text, and no request is
    // made, as the check after the loop confirms.
    for (const QString& code : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        auto unsafe = prepare(QJsonObject{{"f10", code}});
        EXPECT_TRUE(unsafe->errorMessage.value().startsWith(QStringLiteral("ไม่สามารถดาวน์โหลดไฟล์ EPUB ได้: ")));
    }
    EXPECT_TRUE(service.requests(kEpubs).isEmpty());
}

// The ceiling holds whether the server declares the length or only keeps sending; a declared
// length over it fails before a byte of the body is taken.
TEST_F(FreeEpubDownloadTest, anAnswerOverTheCeilingIsRefused) {
    const QString downloadFailed = QStringLiteral("ไม่สามารถดาวน์โหลดไฟล์ EPUB ได้: ");
    // Two declared lengths are tried: an absurd 1e15 and just one byte over the EPUB ceiling. Both
    // must fail before any progress above 0.
    for (const double declared : {1e15, double(DownloadLimits::kEpub + 1)}) {
        SCOPED_TRACE(declared);
        service.clearMisbehaviour();
        test::SampleMisbehaviour rule;
        rule.path = kEpubs;
        rule.mode = "endless";
        rule.length = declared;
        ASSERT_TRUE(service.setMisbehaviour(rule));
        std::vector<double> progress;
        auto controller = std::make_unique<ZiduvarAzUveRodController>(QJsonObject{{"f10", "EB1002"}});
        controller->downloadProgress.subscribe(
            &root, [&progress](const double& value) { progress.push_back(value); });
        test::await(controller->initializeEpubController());
        const QString message = controller->errorMessage.value();
        EXPECT_TRUE(message.startsWith(downloadFailed)) << message.toStdString();
        // The ceiling's number appears in the message.
        EXPECT_TRUE(message.contains(QString::number(DownloadLimits::kEpub))) << message.toStdString();
        for (double value : progress)
            EXPECT_EQ(value, 0.0) << "no byte of the body was taken";
        EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
    }

    // Without a length the transfer stops at the ceiling (a small one here, to keep the test short).
    service.clearMisbehaviour();
    test::SampleMisbehaviour rule;
    rule.path = kEpubs;
    rule.mode = "endless";
    ASSERT_TRUE(service.setMisbehaviour(rule));
    // download is called here without the controller, so the folder is created first.
    FreeEpubFiles::ensureFolder();
    qint64 received = 0;
    auto transfer = FreeEpubFiles::download(
        service.baseUrl() + kEpubs + "EB1002_th.epub", fileOf("EB1002"),
        [&received](qint64 got, qint64) { received = std::max(received, got); }, 1 << 20);
    // The endless body must end in a FreeEpubError once the ceiling is reached, with no bytes
    // beyond it taken and no file left.
    EXPECT_THROW(test::await(std::move(transfer)), FreeEpubError);
    EXPECT_LE(received, 1 << 20);
    EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
}

// Names that cannot exist on every desktop system are refused before anything is asked.
TEST_F(FreeEpubDownloadTest, namesThatCannotExistEverywhereAskNothing) {
    // 233 characters plus "_th.epub" (8) make 241, one over the limit. 232 plus 8 make the 240
    // that still fits.
    const QString longCode(233, QLatin1Char('a')); // "…_th.epub" has 241 characters
    // Characters Windows forbids in names, a control character and a tab.
    const QString codes[] = {
        longCode, "a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b", QStringLiteral("a") + QChar(0x1f) + "b",
        "a\tb"};
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        // filePath gives a false-testing result for a name it refuses, before any request.
        EXPECT_FALSE(FreeEpubFiles::filePath(code, "th"));
        auto refused = prepare(QJsonObject{{"f10", code}});
        EXPECT_TRUE(
            refused->errorMessage.value().startsWith(QStringLiteral("ไม่สามารถดาวน์โหลดไฟล์ EPUB ได้: ")));
    }
    EXPECT_TRUE(service.requests(kEpubs).isEmpty());
    EXPECT_TRUE(FreeEpubFiles::filePath(QString(232, QLatin1Char('a')), "th")) << "240 characters fit";
    EXPECT_TRUE(FreeEpubFiles::filePath("EB1002", "th"));
}

TEST(PortableFileNameTest, RefusesWhatWindowsCannotHold) {
    // Empty and dot-only names, names with a trailing dot or space, reserved device names with or
    // without an extension, either separator and NUL are all refused. 81 Thai letters, at 3 UTF-8
    // bytes each, make 243 bytes and are refused, while 80 make 240 and pass.
    for (const QString& bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a."), QStringLiteral("a "),
          QStringLiteral("CON"), QStringLiteral("con.epub"), QStringLiteral("Nul.tar.gz"),
          QStringLiteral("COM1"), QStringLiteral("lpt9.txt"), QStringLiteral("aux .epub"),
          QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"),
          QString(81, QChar(0x0e01)) /* 243 bytes of Thai */})
        EXPECT_FALSE(PortableFileName::isPortable(bad)) << bad.toStdString();
    // Only the part before the first dot is checked against device names, so "CON_th.epub" passes.
    // COM10 is not reserved.
    for (const QString& good :
         {QStringLiteral("EB1002_th.epub"), QStringLiteral("CON_th.epub"), QStringLiteral("COM10"),
          QStringLiteral(".0001_B.jpg"), QString(80, QChar(0x0e01)) /* 240 bytes */})
        EXPECT_TRUE(PortableFileName::isPortable(good)) << good.toStdString();
}

// Windows also reserves COM and LPT with a superscript digit and the console's input and output;
// the part before the first dot counts, in any case.
TEST(PortableFileNameTest, RefusesEveryDeviceNameWindowsReserves) {
    // Only the superscripts one to three follow COM and LPT in the refused names; the fourth and
    // zero superscripts, a doubled superscript, CONIN without "$" and any name merely containing
    // CONIN$ all pass.
    const struct {
        const char* name; // UTF-8
        bool portable;
    } cases[] = {
        {"COM\u00b9", false},
        {"com\u00b2.epub", false},
        {"Com\u00b3 .txt", false},
        {"LPT\u00b9", false},
        {"lpt\u00b2.tar.gz", false},
        {"LpT\u00b3", false},
        {"CONIN$", false},
        {"conin$.epub", false},
        {"CONOUT$", false},
        {"ConOut$.txt", false},
        {"conout$ .epub", false},
        {"COM\u00b9\u00b9", true},
        {"COM\u2074", true},
        {"LPT\u2070", true},
        {"CONIN", true},
        {"CONOUT", true},
        {"CONIN$1", true},
        {"xCONOUT$", true},
        {"EB1002_CONIN$_th.epub", true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(PortableFileName::isPortable(name), c.portable) << c.name;
    }
}

// The sweep took every name ending in ".part" after ".epub", and every ".epub" with the HTTP
// client's mark before it, for scratch: the user's "My Novel.epub.part" and "Report.~deadbeef.epub"
// went at start. It takes only the names a download of ours makes: "<code>_<language>.epub.part"
// and the client's scratch of that, with a code and language the files accept; a name ending in
// ".epub" is a book to the user, whatever else it looks like.
TEST(FreeEpubScratchNames, onlyTheNamesOurDownloadsMakeAreScratch) {
    // scratchTargetOf gives the final name a scratch file belongs to, or an empty string. The code
    // must be non-empty and portable and the language free of spaces. "EB_1_th" keeps its first
    // underscore in the code. A "~" mark of one to eight letters or digits from the hex range is
    // accepted, so nine digits or "xyz" are not.
    const struct {
        const char* name;
        const char* target; // "" when it is no scratch of ours
    } cases[] = {
        {"EB1002_th.epub.part", "EB1002_th.epub"},
        {"EB1002_th.epub.~1a2b3c4d.part", "EB1002_th.epub"},
        {"EB1002_th.epub.~9.part", "EB1002_th.epub"},
        {"EB_1_th.epub.part", "EB_1_th.epub"},
        {"EB1002_en.epub.part", "EB1002_en.epub"},
        {"user.epub.part", ""},
        {"My Novel.epub.part", ""},
        {"EB1_th.~abc.epub", ""},
        {"EB1009_th.~1a2b3c4d.epub", ""},
        {"Report.~deadbeef.epub", ""},
        {"x.epub.~12.part", ""},
        {"EB1002_th.epub", ""},
        {"EB1002_th.epub.crdownload", ""},
        {"EB1002_th.epub.~xyz.part", ""},
        {"EB1002_th.epub.~123456789.part", ""},
        {"EB1002_Thai Edition.epub.part", ""},
        {"_th.epub.part", ""},
        {"EB:1_th.epub.part", ""}, // a name Windows cannot have: no download of ours makes it
        {"EB1002_th.part", ""},
        {"notes.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeEpubFiles::scratchTargetOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.target))
            << c.name;
}

// The scratch file of a killed download goes when the folder is next prepared (and at the next
// start, see the start-up test); that of a download still running stays, and its file arrives.
// Scratch names never end in ".epub", where other programs would take them for books.
TEST_F(FreeEpubDownloadTest, leftoversOfKilledDownloadsAreSwept) {
    // Every name below is written before the sweep. Only the two EB1011 scratch names are expected
    // to go.
    FreeEpubFiles::ensureFolder();
    const QString dir = FreeEpubFiles::folder() + "/";
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"EB1011_th.epub.part", false},
        {"EB1011_th.epub.~1a2b3c4d.part", false},
        {"EB1009_th.~1a2b3c4d.epub", true},
        {"EB1010_th.~9.epub", true},
        {"user.epub.part", true},
        {"My Novel.epub.part", true},
        {"EB1_th.~abc.epub", true},
        {"Report.~deadbeef.epub", true},
        {"x.epub.~12.part", true},
        {"notes.txt", true},
        {"mine.epub", true},
        {"mine.part", true},
        {"EB1012_th.epub", true},
    };
    for (const auto& c : cases) {
        QFile file(dir + c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
    }
    // EB1013's body trickles out at 20 ms steps, so its scratch file exists while the other book
    // is prepared.
    test::SampleMisbehaviour delay;
    delay.path = kEpubs + "EB1013";
    delay.mode = "trickle";
    delay.ms = 20;
    ASSERT_TRUE(service.setMisbehaviour(delay));
    auto slow = std::make_unique<ZiduvarAzUveRodController>(QJsonObject{{"f10", "EB1013"}});
    auto slowTask = slow->initializeEpubController();
    ASSERT_TRUE(
        test::spinUntil([] { return !folderEntries().filter(QStringLiteral("EB1013_th.")).isEmpty(); }));
    const QStringList running = folderEntries().filter(QStringLiteral("EB1013_th."));
    // A running download's scratch names never end in ".epub".
    for (const QString& name : running)
        EXPECT_FALSE(name.endsWith(QStringLiteral(".epub"))) << name.toStdString();

    // Preparing another book is what runs the sweep.
    auto other = prepare(QJsonObject{{"f10", "EB1002"}});
    EXPECT_TRUE(other->errorMessage.value().isEmpty()) << other->errorMessage.value().toStdString();
    const QStringList left = folderEntries();
    for (const auto& c : cases)
        EXPECT_EQ(left.contains(c.name), c.kept) << c.name;
    // That running scratch matches the scratch pattern, yet it stays, so the sweep must tell a
    // running download from a killed one.
    EXPECT_FALSE(left.filter(QStringLiteral("EB1013_th.")).isEmpty())
        << "the running download keeps its file";

    test::await(std::move(slowTask));
    EXPECT_TRUE(slow->errorMessage.value().isEmpty()) << slow->errorMessage.value().toStdString();
    EXPECT_TRUE(QFile::exists(fileOf("EB1013")));
    EXPECT_EQ(folderEntries().filter(QStringLiteral("EB1013_th.")), QStringList{"EB1013_th.epub"});
    // A second sweep after the slow download has finished removes neither final file.
    FreeEpubFiles::sweepLeftovers();
    EXPECT_TRUE(folderEntries().contains("EB1002_th.epub")) << "finished files are never leftovers";
}

TEST_F(FreeEpubDownloadTest, aDownloadOutlivesItsPage) {
    test::SampleMisbehaviour delay;
    delay.path = kEpubs;
    delay.mode = "delay";
    delay.ms = 500;
    // The 500 ms delay keeps the request open while the controller is removed from the registry.
    ASSERT_TRUE(service.setMisbehaviour(delay));
    Registry::instance().put(std::make_unique<ZiduvarAzUveRodController>(QJsonObject{{"f10", "EB1013"}}));
    ASSERT_TRUE(test::spinUntil([this] { return service.requests(kEpubs).size() == 1; }));
    EXPECT_TRUE(Registry::instance().remove<ZiduvarAzUveRodController>());
    // The file still arrives and is the only entry, with no scratch left beside it.
    ASSERT_TRUE(test::spinUntil([] { return QFile::exists(fileOf("EB1013")); }, 10000));
    EXPECT_EQ(folderEntries(), QStringList{"EB1013_th.epub"});
}

} // namespace
} // namespace lumaret
