#pragma once

#include "catalogue.h"

#include <QString>

#include <mutex>

namespace lumaret::sample {

// Builds a book's archive when it is first asked for on demand, and keeps it for later requests.
class OnDemandArchives {
public:
    OnDemandArchives(const Catalogue& catalogue, QString dir) : _catalogue(catalogue), _dir(std::move(dir)) {}

    // The archive's path, or an empty text (and a reason) when the book is unknown or it failed.
    QString archiveFor(const QString& code, QString* error);

private:
    const Catalogue& _catalogue;
    QString _dir;
    std::mutex _mutex; // one build at a time; requests for a book being built wait for it
};

} // namespace lumaret::sample
