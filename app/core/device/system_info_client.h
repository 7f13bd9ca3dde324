#pragma once

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumaret {

// The system-information channel "com.lumaret/system_info": memory and storage figures, where a
// host answers it (this one does not).
class SystemInfoClient {
public:
    static constexpr const char* kChannel = "com.lumaret/system_info";
    static constexpr const char* kGetMemoryInfo = "getMemoryInfo";
    static constexpr std::chrono::milliseconds kTimeout{3000};

    enum class Outcome { Answered, TimedOut, Failed };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        QVariantMap figures; // "total_ram", "free_storage", "total_storage" when answered
    };

    // Asks "getMemoryInfo", giving up after kTimeout (on the injectable clock). No handler, an
    // error or an answer that is not a map are Failed. Never throws.
    static QCoro::Task<Answer> memoryInfo();
};

} // namespace lumaret
