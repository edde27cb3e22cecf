#include "platform/media/gtk_web_process_extension.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace quillora::platform {

void load_web_process_extension(WebKitWebContext* context) {
    // Once per context: the engine aborts when the sandbox's paths change after
    // its first web process has started (a second view on the same context).
    static WebKitWebContext* prepared = nullptr;
    if (prepared == context) {
        return;
    }
    prepared = context;
    static const std::string kModule = "libquillora-web-process.so";
    std::error_code error;
    const std::string built = QUILLORA_WEB_PROCESS_BUILD_DIR;
    if (std::filesystem::exists(built + "/" + kModule, error)) {
        // Outside the folders the engine's sandbox shows its web processes.
        webkit_web_context_add_path_to_sandbox(context, built.c_str(), TRUE);
        webkit_web_context_set_web_process_extensions_directory(context, built.c_str());
        return;
    }
    webkit_web_context_set_web_process_extensions_directory(context,
                                                            QUILLORA_WEB_PROCESS_INSTALL_DIR);
}

}  // namespace quillora::platform
