/*
 * Shows a red snack bar through the navigation service, with the translation of the given key as
 * its message.
 */
#include "modules/shelf/presentation/widgets/annotation_failure_snack.h"

#include "core/localization/tr_key.h"

#include "platform/navigation/navigation_service.h"

namespace lumaret {

void AnnotationFailureSnack::show(const char* messageKey) {
    SnackbarOptions snack;
    // The key is read as Latin-1, which fits the plain ASCII key constants.
    snack.message = trKey(QString::fromLatin1(messageKey));
    snack.background = QColor(0xE5, 0x39, 0x35);
    NavigationService::current().showSnackbar(snack);
}

} // namespace lumaret
