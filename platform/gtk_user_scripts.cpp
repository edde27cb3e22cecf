/*
 * Wraps a script's source in a WebKit user script, with the chosen frames, start time and world,
 * and hands it to the content manager.
 */
#include "platform/gtk_user_scripts.h"

#include <webkit/webkit.h>

#include <string>

#include "platform/owned.h"

namespace quillora::platform {

void add_user_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                     ScriptFrames frames, ScriptStart start) {
    // A string_view need not end in a null byte, which WebKit's constructors rely on.
    const std::string text(source);
    const auto injected = frames == ScriptFrames::All ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                      : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = start == ScriptStart::DocumentEnd
                          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END
                          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    // The two trailing nulls are the allow and block lists: without them no address is left out.
    const Owned<WebKitUserScript> script = adopt(
        world == nullptr ? webkit_user_script_new(text.c_str(), injected, time, nullptr, nullptr)
                         : webkit_user_script_new_for_world(text.c_str(), injected, time, world,
                                                            nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace quillora::platform
