/*
 * Registers the embedded paging script with the view's user content manager, which then injects it
 * into pages as they load.
 */
#include "platform/gtk_keyboard_paging.h"

#include <webkit/webkit.h>

#include "generated/app/keyboard_paging_script.h"
#include "platform/gtk_user_scripts.h"

namespace quillora::platform {

void page_fully_by_keyboard(WebKitWebView* view) {
    add_user_script(webkit_web_view_get_user_content_manager(view), embedded::kKeyboardPagingScript,
                    "quillora-paging", ScriptFrames::All);
}

}  // namespace quillora::platform
