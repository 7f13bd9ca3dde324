// lumaret-sample-service: one loopback port that plays the book service, the store search, the
// file, page-image and archive servers, for the demo and the integration tests.
#include "book_service.h"
#include "service_options.h"

#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Pictures are drawn with QPainter; no display is needed for that.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt wants a private runtime folder; give it one instead of a warning on every start.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/lumaret-sample-runtime-" + std::to_string(getuid());
        if (mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST)
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    QGuiApplication app(argc, argv);

    QString message;
    const auto options = lumaret::sample::ServiceOptions::parse(QCoreApplication::arguments(), &message);
    if (!options) {
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return message.startsWith(QLatin1String("usage")) && QCoreApplication::arguments().contains("--help")
                   ? 0
                   : 2;
    }

    lumaret::sample::BookService service(*options);
    QString error;
    if (!service.prepare(&error)) {
        std::fprintf(stderr, "lumaret-sample-service: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listening on %s:%d\n", options->host.toLocal8Bit().constData(), service.port());
    std::fflush(stdout);
    return service.run() ? 0 : 1;
}
