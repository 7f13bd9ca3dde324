#pragma once

#include <QString>

#include <httplib.h>

namespace lumaret::sample {

// Answers with a file from disk, streamed with its length announced (HEAD gets the length and
// no body); 404 when there is no such file.
void replyFile(httplib::Response& res, const QString& path);
QString contentTypeFor(const QString& fileName);

} // namespace lumaret::sample
