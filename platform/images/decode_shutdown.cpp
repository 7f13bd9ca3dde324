#include "platform/images/decode_shutdown.h"

#include "platform/images/decode_stop.h"

#include <QDebug>
#include <QImageReader>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#include <link.h>
#endif

namespace lumaret {

namespace {

std::atomic<bool> endingNow{false};
std::atomic<bool> gaveUpNow{false};
std::atomic<int> decodingNow{0};

#if defined(Q_OS_LINUX)
int collectImagePlugin(dl_phdr_info* info, size_t, void* names) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
        static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
    return 0;
}
#endif

// Keeps loaded, until the process ends, the code a decode left running still executes: this
// library (the application module, which the engine would unload) and the image plug-ins.
void pinDecoderCode() {
#if defined(Q_OS_LINUX)
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&pinDecoderCode), &self) && self.dli_fname)
        (void)dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Named first and pinned after: the walk holds the loader's lock.
    std::vector<std::string> plugins;
    dl_iterate_phdr(&collectImagePlugin, &plugins);
    for (const std::string& name : plugins)
        (void)dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

// Ends the decodes when the program's static objects are destroyed, if nothing ended them
// before (the application object of the app is never destroyed, so no post routine runs there).
class EndAtExit {
public:
    explicit EndAtExit(QThreadPool& threads) : _threads(threads) {}
    ~EndAtExit() { DecodeShutdown::end(_threads); }
    EndAtExit(const EndAtExit&) = delete;
    EndAtExit& operator=(const EndAtExit&) = delete;

private:
    QThreadPool& _threads;
};

} // namespace

bool DecodeShutdown::end(QThreadPool& threads, int waitMs) {
    endingNow.store(true);
    if (gaveUpNow.load())
        return false;
    DecodeStop::raiseAll();
    // Queued work starts only to end at once; dropping it instead would leave its awaiters
    // waiting on futures that never finish.
    if (threads.waitForDone(waitMs))
        return true;
    pinDecoderCode();
    gaveUpNow.store(true);
    qWarning().noquote() << QStringLiteral("Quitting left %1 image decodes running").arg(decodingNow.load());
    return false;
}

void DecodeShutdown::endAtExit(QThreadPool& threads) {
    // Static objects are destroyed in the reverse order of their making: the image plug-ins'
    // loader, made first here, is still there when the decodes are ended.
    (void)QImageReader::supportedImageFormats();
    static EndAtExit atExit(threads);
}

bool DecodeShutdown::ending() {
    return endingNow.load();
}

bool DecodeShutdown::gaveUp() {
    return gaveUpNow.load();
}

int DecodeShutdown::decoding() {
    return decodingNow.load();
}

void DecodeShutdown::stayIfGaveUp() {
    if (!gaveUpNow.load())
        return;
    // The process is ending and nothing this thread would touch next may still exist.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

DecodeShutdown::Decoding::Decoding() {
    decodingNow.fetch_add(1);
}

DecodeShutdown::Decoding::~Decoding() {
    decodingNow.fetch_sub(1);
}

} // namespace lumaret
