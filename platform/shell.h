#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/config.h"
#include "app/failure_page.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Lowercase, no spaces: the program's name for its folders (the engine's website
// data, the cache, the kept server address), fixed so that the saved state does
// not depend on how the executable is named.
inline constexpr const char* kProgramName = "quillora";

// The program's folders in the user's data and cache folders
// ($XDG_DATA_HOME/quillora, $XDG_CACHE_HOME/quillora).
std::string program_data_folder();
std::string program_cache_folder();

// Fixed for this program: the default menu is installed and the application takes
// focus when it has finished launching.
struct ShellSettings {
    bool default_menu = true;
    bool focus_on_launch = true;
    // How long a server may take to start answering before the failure page
    // shows (tests shorten it).
    int connect_timeout_seconds = kConnectTimeoutSeconds;
};

// The run's bridge secret, the script that carries it into pages and the relay
// that adds it to messages in the program's own script world.
struct BridgeSecrets {
    std::string invoke_key;
    std::string transport_script;
    std::string relay_script;
};

// Lets the engine tests reach the window the shell made; the program passes none.
struct ShellHooks {
    std::function<void(GtkWindow*, WebKitWebView*)> on_main_window;
};

struct ShellOutcome {
    int exit_code = 0;
};

// Builds the application, runs its event loop on the calling (main) thread until
// the last window is gone or the user quits, and returns the loop's exit code.
ShellOutcome run_shell(const ShellSettings& settings, AppContext context, BridgeSecrets secrets,
                       ShellHooks hooks = {});

}  // namespace quillora::platform
