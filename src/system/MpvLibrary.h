#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <functional>
#include <memory>

class QObject;
class QTemporaryFile;

namespace tunora {

// libmpv's functions, looked up in the library when an engine is first needed. libmpv and the
// hundreds of libraries it pulls in are loaded privately and late: linked to the program they
// lengthened every symbol lookup of the start and of each plugin Qt loads, and held memory before
// anything played.
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_unobserve_property) unobserve_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    // The render API, for video drawn by our own items.
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;

    // The library, loaded on the first call and kept; null (after a warning) when it cannot be
    // loaded or lacks a function.
    static const MpvLibrary *load();
    // For code that only runs while one of its engines exists.
    static const MpvLibrary &loaded() { return *load(); }
    // Whether an engine can start at once: the library was loaded (or found missing), and the
    // authorities of combinedAuthorities() were read.
    static bool isSettled();
    // Loads the library and reads the authorities on a pool thread, then calls `ready` on the GUI
    // thread unless `context` is gone by then.
    static void loadInBackground(QObject *context, std::function<void()> ready);

    // mpv's TLS takes a single authority file, which replaces the system store: when
    // TUNORA_EXTRA_CA_CERTS names extra authorities, a file of the system's and those; else null.
    // The system's are read once, and the extra file once per path; reading them takes seconds on
    // a busy machine: settle first (isSettled(), loadInBackground()) on the GUI thread.
    static std::unique_ptr<QTemporaryFile> combinedAuthorities();

    // Set to "no" in every engine: audio only, untouched by the user's mpv configuration, scripts
    // (built-in ones included) and key bindings; no helper programs run on the addresses it is given.
    // A video engine turns all of them off but "vid" and "audio-display".
    static constexpr const char *switchedOff[] = {
        "config", "load-scripts", "ytdl", "osc", "load-stats-overlay", "load-osd-console", "load-auto-profiles",
        "input-default-bindings", "input-vo-keyboard", "input-terminal", "terminal", "vid", "audio-display",
        "access-references", "load-unsafe-playlists", "sub-auto", "audio-file-auto", "cover-art-auto"};
};

} // namespace tunora
