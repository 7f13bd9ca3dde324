#pragma once

#include "modules/shelf/presentation/widgets/annotation_failure_snack.h"

#include <qcoro/qcorotask.h>

namespace lumaret {

class BookReaderController;

// The top bar's bookmark button: bookmarks the page being read at once, or removes its bookmark
// after the shared delete confirmation. Nothing happens on the end page. When the database write
// fails the controller puts the mark back and the reader is told in a snack bar.
class BookmarkToggle {
public:
    static QCoro::Task<> run(BookReaderController& reader);
    // The localisation key of the snack bar for a bookmark that could not be stored.
    static constexpr const char* kFailedKey = AnnotationFailureSnack::kBookmarkNotSaved;
};

} // namespace lumaret
