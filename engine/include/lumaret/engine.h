/* Lumaret UI engine: the embedding interface.
 *
 * Plain C with opaque handles, so that a host program needs neither Qt nor C++ to start the
 * engine. Every call is made on the thread that created the view controller (the UI thread).
 * Strings are UTF-8. Relative paths in a project are resolved against the folder of the running
 * program, never against the current directory.
 */
#ifndef LUMARET_ENGINE_H
#define LUMARET_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(LUMARET_ENGINE_BUILDING)
#define LUMARET_EXPORT __declspec(dllexport)
#else
#define LUMARET_EXPORT __declspec(dllimport)
#endif
#else
#define LUMARET_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumaretEngineProject_* LumaretEngineProjectRef;
typedef struct LumaretEngine_* LumaretEngineRef;
typedef struct LumaretViewController_* LumaretViewControllerRef;
typedef struct LumaretView_* LumaretViewRef;
typedef struct LumaretPluginRegistrar_* LumaretPluginRegistrarRef;
typedef struct LumaretMessenger_* LumaretMessengerRef;
typedef struct LumaretMessageResponseHandle_* LumaretMessageResponseHandleRef;
typedef struct LumaretTextureRegistrar_* LumaretTextureRegistrarRef;

/* ---- Project ------------------------------------------------------------------------------ */

/* Describes what the engine starts with. The paths may be relative (to the program's folder).
 * icu_data_path is optional (may be NULL); this engine does not need ICU data. */
typedef struct {
    size_t struct_size;           /* sizeof(LumaretEngineProperties) */
    const char* assets_path;      /* e.g. "data/assets" */
    const char* icu_data_path;    /* e.g. "data/icudtl.dat"; may be NULL */
    const char* app_library_path; /* the application code, e.g. "data/app.so" */
    const char* entrypoint;       /* NULL or "" selects the default entry point */
    int entrypoint_argc;          /* arguments handed to the application (UTF-8) */
    const char** entrypoint_argv;
} LumaretEngineProperties;

/* Copies everything it is given. Returns NULL when a required path is missing. */
LUMARET_EXPORT LumaretEngineProjectRef LumaretEngineProjectCreate(const LumaretEngineProperties* properties);
LUMARET_EXPORT void LumaretEngineProjectDestroy(LumaretEngineProjectRef project);

/* ---- View controller ---------------------------------------------------------------------- */

/* Creates the engine, its view (width x height physical pixels, not yet shown), loads the
 * application code and runs its entry point. Borrows the project (it may be destroyed afterwards).
 * Returns NULL when the application code cannot be loaded or its entry point fails; the reason is
 * then available from LumaretEngineLastError(). */
LUMARET_EXPORT LumaretViewControllerRef LumaretViewControllerCreate(int width, int height,
                                                                    LumaretEngineProjectRef project);
/* Shuts the engine down and releases the view. */
LUMARET_EXPORT void LumaretViewControllerDestroy(LumaretViewControllerRef controller);
LUMARET_EXPORT LumaretEngineRef LumaretViewControllerGetEngine(LumaretViewControllerRef controller);
LUMARET_EXPORT LumaretViewRef LumaretViewControllerGetView(LumaretViewControllerRef controller);
LUMARET_EXPORT void LumaretViewControllerForceRedraw(LumaretViewControllerRef controller);
/* Offers a top-level window message to the engine. Returns true when the engine handled it; the
 * answer is then written to *result. (Windows message parameters; other platforms pass 0.) */
LUMARET_EXPORT bool LumaretViewControllerHandleTopLevelWindowProc(LumaretViewControllerRef controller,
                                                                  void* window, unsigned int message,
                                                                  uintptr_t wparam, intptr_t lparam,
                                                                  intptr_t* result);

/* The native window of the view (HWND on Windows, the X11/Wayland window id elsewhere). */
LUMARET_EXPORT void* LumaretViewGetNativeWindow(LumaretViewRef view);

/* Linux host: the view is itself the top-level window. */
LUMARET_EXPORT void LumaretViewSetTitle(LumaretViewRef view, const char* title);
LUMARET_EXPORT void LumaretViewSetPosition(LumaretViewRef view, int x, int y);
LUMARET_EXPORT void LumaretViewShow(LumaretViewRef view);
LUMARET_EXPORT bool LumaretViewIsVisible(LumaretViewRef view);
/* Runs the event loop until the last window is closed; returns the loop's exit code. */
LUMARET_EXPORT int LumaretRunEventLoop(void);

/* ---- Engine ------------------------------------------------------------------------------- */

/* Called once, after the first paint of the view. Replaces an earlier callback. */
typedef void (*LumaretVoidCallback)(void* user_data);
LUMARET_EXPORT void LumaretEngineSetNextFrameCallback(LumaretEngineRef engine, LumaretVoidCallback callback,
                                                      void* user_data);
LUMARET_EXPORT void LumaretEngineReloadSystemFonts(LumaretEngineRef engine);
/* The registrar of one plug-in, by its registration key. The engine owns it. */
LUMARET_EXPORT LumaretPluginRegistrarRef LumaretEngineGetPluginRegistrar(LumaretEngineRef engine,
                                                                         const char* plugin_name);
/* The keys registrars were fetched with, in order (for diagnostics and tests). */
LUMARET_EXPORT size_t LumaretEngineGetRegistrarCount(LumaretEngineRef engine);
LUMARET_EXPORT const char* LumaretEngineGetRegistrarKey(LumaretEngineRef engine, size_t index);
/* The plug-in side of the engine's messenger. */
LUMARET_EXPORT LumaretMessengerRef LumaretEngineGetMessenger(LumaretEngineRef engine);
/* The application side of the engine's messenger (used by the application code). */
LUMARET_EXPORT LumaretMessengerRef LumaretEngineGetAppMessenger(LumaretEngineRef engine);
LUMARET_EXPORT LumaretTextureRegistrarRef LumaretEngineGetTextureRegistrar(LumaretEngineRef engine);

LUMARET_EXPORT LumaretMessengerRef LumaretPluginRegistrarGetMessenger(LumaretPluginRegistrarRef registrar);
LUMARET_EXPORT LumaretTextureRegistrarRef
LumaretPluginRegistrarGetTextureRegistrar(LumaretPluginRegistrarRef registrar);
LUMARET_EXPORT LumaretViewRef LumaretPluginRegistrarGetView(LumaretPluginRegistrarRef registrar);
/* Called once when the engine shuts down (after every owed reply was answered, while the
 * messenger still exists), latest registration first: a plug-in frees what it registered. */
LUMARET_EXPORT void LumaretPluginRegistrarAddShutdownCallback(LumaretPluginRegistrarRef registrar,
                                                              LumaretVoidCallback callback, void* user_data);

/* The text of the last failure of this thread's engine calls ("" when none). */
LUMARET_EXPORT const char* LumaretEngineLastError(void);

/* ---- Desktop utilities -------------------------------------------------------------------- */

/* DPI of the monitor nearest to a point in logical coordinates (96 when unknown). */
LUMARET_EXPORT unsigned int LumaretGetDpiForPoint(int x, int y);
/* DPI of a native monitor handle (HMONITOR on Windows; ignored elsewhere). */
LUMARET_EXPORT unsigned int LumaretGetDpiForMonitor(void* monitor);
/* Re-reads the process's standard streams after a console was attached. */
LUMARET_EXPORT void LumaretResyncOutputStreams(void);

/* ---- Messenger ---------------------------------------------------------------------------- */

/* A messenger endpoint sends to the handlers of its peer endpoint. Messages and replies are
 * delivered on the event loop, never re-entrantly inside the send call. A message for a channel
 * without a handler is answered at once with an empty reply (size 0), meaning "not implemented". */
typedef struct {
    size_t struct_size;
    const char* channel;
    const uint8_t* message;
    size_t message_size;
    LumaretMessageResponseHandleRef response_handle; /* answer it once */
} LumaretPlatformMessage;

typedef void (*LumaretMessageCallback)(LumaretMessengerRef messenger, const LumaretPlatformMessage* message,
                                       void* user_data);
/* The reply's bytes are valid only during the call. size 0 means "not implemented". */
typedef void (*LumaretBinaryReply)(const uint8_t* data, size_t size, void* user_data);

LUMARET_EXPORT bool LumaretMessengerSend(LumaretMessengerRef messenger, const char* channel,
                                         const uint8_t* message, size_t message_size);
LUMARET_EXPORT bool LumaretMessengerSendWithReply(LumaretMessengerRef messenger, const char* channel,
                                                  const uint8_t* message, size_t message_size,
                                                  LumaretBinaryReply reply, void* user_data);
/* Answers a message. A second answer to the same handle is ignored. */
LUMARET_EXPORT void LumaretMessengerSendResponse(LumaretMessengerRef messenger,
                                                 LumaretMessageResponseHandleRef handle, const uint8_t* data,
                                                 size_t data_size);
/* Sets (callback != NULL) or clears (callback == NULL) the handler of a channel. */
LUMARET_EXPORT void LumaretMessengerSetCallback(LumaretMessengerRef messenger, const char* channel,
                                                LumaretMessageCallback callback, void* user_data);

/* A connected pair of endpoints without an engine (for embedding tests). Destroy with
 * LumaretMessengerPairDestroy(plugin_side). */
LUMARET_EXPORT void LumaretMessengerPairCreate(LumaretMessengerRef* plugin_side,
                                               LumaretMessengerRef* app_side);
LUMARET_EXPORT void LumaretMessengerPairDestroy(LumaretMessengerRef plugin_side);

/* ---- Texture registry ---------------------------------------------------------------------- */

/* A plug-in hands frames to the application: it registers a texture, writes each frame with
 * LumaretTextureUpdate (32-bit ARGB, copied), and the application reads the newest frame. */
typedef void (*LumaretTextureFrameCallback)(int64_t texture_id, void* user_data);
LUMARET_EXPORT int64_t LumaretTextureRegistrarRegister(LumaretTextureRegistrarRef registrar);
LUMARET_EXPORT void LumaretTextureRegistrarUnregister(LumaretTextureRegistrarRef registrar,
                                                      int64_t texture_id);
LUMARET_EXPORT bool LumaretTextureUpdate(LumaretTextureRegistrarRef registrar, int64_t texture_id,
                                         const uint8_t* argb32, int width, int height, int bytes_per_line);
/* Copies the newest frame into the caller's buffer when it is large enough; returns false when
 * there is no frame or the buffer is too small. width/height/bytes_per_line are written always. */
LUMARET_EXPORT bool LumaretTextureCopyFrame(LumaretTextureRegistrarRef registrar, int64_t texture_id,
                                            uint8_t* buffer, size_t buffer_size, int* width, int* height,
                                            int* bytes_per_line);
/* The application listens for new frames (one listener per texture). */
LUMARET_EXPORT void LumaretTextureSetFrameCallback(LumaretTextureRegistrarRef registrar, int64_t texture_id,
                                                   LumaretTextureFrameCallback callback, void* user_data);

/* ---- Application entry point and plug-in registration -------------------------------------- */

/* What the engine hands the application's entry point. */
typedef struct {
    size_t struct_size;
    LumaretEngineRef engine;
    LumaretMessengerRef messenger; /* the application side */
    void* root_widget;             /* the view's QWidget*: the application fills it */
    int argc;                      /* the project's entry-point arguments (UTF-8) */
    const char** argv;
    const char* assets_path; /* absolute */
} LumaretAppContext;

/* The default entry point of the application code. Returns 0 on success. */
#define LUMARET_APP_DEFAULT_ENTRYPOINT "lumaret_app_main"
typedef int (*LumaretAppEntrypoint)(const LumaretAppContext* context);

/* Plug-in libraries export one of these, e.g. LumaretSecureStoragePluginRegister. */
typedef void (*LumaretPluginRegisterFunction)(LumaretPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
