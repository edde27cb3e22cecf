#include "platform/gtk_cookie_store.h"

#include <webkit/webkit.h>

#include "app/durable_file.h"
#include "base/stderr_line.h"

namespace quillora::platform {

void keep_cookies(WebKitNetworkSession* session, const std::string& data_folder) {
    const std::string path = data_folder + "/" + kCookieFileName;
    // The database is made here, private, before the engine opens it: the engine
    // would create it readable by everyone, and its journal takes the file's rights.
    if (const auto problem = make_private_file(path)) {
        write_stderr_line("quillora: cannot keep the server's login in " + path + ": " + *problem);
        return;
    }
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                                 path.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace quillora::platform
