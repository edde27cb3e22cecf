#include "app/environment_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quillora {

namespace {

bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

FolderCheck check_folder(const std::string& path, FolderAccess allowed) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(path, error);
    if (!error && allowed == FolderAccess::UserOnly && fs::is_directory(path, error)) {
        // Only others lose their access; what its user allowed himself stays.
        // A folder that cannot be narrowed (a read-only disk, another user's
        // folder) is still used as it is; what it allows is checked below.
        fs::permissions(path, fs::perms::group_all | fs::perms::others_all,
                        fs::perm_options::remove, error);
        error.clear();
    }
    if (error) {
        // What a read-only disk or a folder of another user answers; anything
        // else (a file in the way, say) leaves nothing to run on.
        const int code = error.value();
        const bool closed = code == EROFS || code == EACCES || code == EPERM;
        return {closed ? FolderUse::ReadOnly : FolderUse::Unusable, error.message()};
    }
    if (!fs::is_directory(path, error)) {
        return {FolderUse::Unusable, error ? error.message() : std::string(std::strerror(ENOTDIR))};
    }
    if (access(path.c_str(), R_OK | X_OK) != 0) {
        return {FolderUse::Unusable, std::strerror(errno)};
    }
    if (access(path.c_str(), W_OK) != 0) {
        return {FolderUse::ReadOnly, std::strerror(errno)};
    }
    return {};
}

std::string read_only_folder_message(std::string_view role, std::string_view path,
                                     std::string_view reason) {
    return "quillora: cannot write in the " + std::string(role) + " " + std::string(path) + " (" +
           std::string(reason) + "); what you save now will not be kept";
}

std::string folder_problem_message(std::string_view role, std::string_view path,
                                   std::string_view reason) {
    return "quillora: cannot use the " + std::string(role) + " " + std::string(path) + ": " +
           std::string(reason);
}

std::string no_display_message(const char* x11_display, const char* wayland_display) {
    if (!is_set(x11_display) && !is_set(wayland_display)) {
        return "quillora: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    std::string names;
    if (is_set(wayland_display)) {
        names += "the Wayland display " + std::string(wayland_display);
    }
    if (is_set(x11_display)) {
        names += (names.empty() ? "" : " or ") + std::string("the X display ") + x11_display;
    }
    return "quillora: cannot open a window on " + names;
}

}  // namespace quillora
