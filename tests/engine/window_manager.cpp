/*
 * Spawns openbox when the object is built and sends it SIGTERM when the object goes, so the window
 * manager's run follows a C++ scope.
 */
#include "window_manager.h"

#include <signal.h>
#include <sys/wait.h>

namespace quillora::testing {

WindowManager::WindowManager() {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, &error)) {
        g_printerr("openbox: %s\n", error->message);
        g_clear_error(&error);
        // pid_ keeps its 0 here, so started() gives false.
        return;
    }
    g_usleep(500000);  // let it take the screen before a window maps
}

WindowManager::~WindowManager() {
    // kill() with pid 0 would signal the caller's whole process group.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace quillora::testing
