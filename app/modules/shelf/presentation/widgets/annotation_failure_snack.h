#pragma once

#include <QString>

namespace lumaret {

// The red snack bar of the reading screen for a note or a bookmark the notes database did not
// take: the text of a localisation key, no title.
class AnnotationFailureSnack {
public:
    static constexpr const char* kBookmarkNotSaved = "bookmark_not_saved";
    static constexpr const char* kNoteNotSaved = "note_not_saved";
    static constexpr const char* kNoteNotDeleted = "note_not_deleted";

    static void show(const char* messageKey);
};

} // namespace lumaret
