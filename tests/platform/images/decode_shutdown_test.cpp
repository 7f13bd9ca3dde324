#include "platform/images/decode_shutdown.h"
#include "platform/images/network_image_loader.h"

#include "tests/support/crafted_jpeg.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace lumaret {
namespace {

// Run in a program of its own by the test below: it ends the program while pages decode. Their
// last pass reads no data, so no stop reaches it; quitting waits for them a bounded time, then
// leaves them running and the program ends without taking down what they use.
TEST(DecodeShutdownChild, DISABLED_endsWhileDecodesRun) {
    // Outlives the test: the program ends with these files still being decoded.
    auto* dir = new QTemporaryDir;
    // A progressive 5000² page decoded at its full size: its last pass alone walks every block of
    // the frame.
    const QByteArray page = test::craftedJpeg({.declared = {5000, 5000}, .subsampled = true, .scans = 10});
    auto* loads = new std::vector<QCoro::Task<QImage>>;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir->filePath(QStringLiteral("page-%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(page), page.size());
        file.close();
        loads->push_back(NetworkImageLoader::current().load(
            QUrl::fromLocalFile(path), QSize(), NetworkImageLoader::DiskCache::Skip, 36 * 1024 * 1024));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return DecodeShutdown::decoding() > 0; }, 60'000));
    EXPECT_FALSE(DecodeShutdown::end(NetworkImageLoader::decodeThreads(), 0))
        << "the quit path returns while a decode still runs";
    EXPECT_TRUE(DecodeShutdown::gaveUp());
    // How many are still inside their last pass depends on the machine's pace: a decode that was
    // still reading data sees its stop and ends at once.
    std::printf("decodes left running: %d\n", DecodeShutdown::decoding());
    std::fflush(stdout);
}

TEST(DecodeShutdownTest, theProgramEndsCleanlyWhileDecodesStillRun) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=DecodeShutdownChild.DISABLED_endsWhileDecodesRun")});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    // Only a hung program reaches this; it is not a measure of the quit.
    ASSERT_TRUE(child.waitForFinished(180'000)) << "the program did not end";
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("decodes left running: "))) << out.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Sanitizer"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("runtime error"))) << err.toStdString();
}

} // namespace
} // namespace lumaret
