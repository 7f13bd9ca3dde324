// The only symbol data/app.so exports: the engine calls it once with its context.
#include "main.h"

extern "C" LUMARET_EXPORT int lumaret_app_main(const LumaretAppContext* context) {
    return lumaret::runApp(context);
}
