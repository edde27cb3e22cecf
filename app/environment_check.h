#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// How the program can use one of its folders.
enum class FolderUse {
    Writable,
    // The program and the engine run on it, and nothing new is kept: a folder it
    // can read and not write, or one that is missing and cannot be made because a
    // folder above it is read-only or closed to the user.
    ReadOnly,
    // A file where the folder (or one above it) should be, or a folder the
    // program cannot even read: the engine's sandbox cannot start its helpers.
    Unusable,
};

struct FolderCheck {
    FolderUse use = FolderUse::Writable;
    std::string reason;  // why it is not writable, for the user
};

// Who may enter a folder the program checks.
enum class FolderAccess {
    // One of the program's own folders: its user alone (0700). The engine keeps
    // the pages' storage, databases and caches there, where web interfaces keep
    // their access tokens and image addresses carry keys.
    UserOnly,
    // A folder of the user's that the program only uses (~/.config): left as it is.
    AsItIs,
};

// Makes the folder `path` (with its parents, which are left as they are) where it
// is missing, narrows it to its user when `allowed` says so, and says how the
// program can use it.
FolderCheck check_folder(const std::string& path, FolderAccess allowed);

// The one line for a folder the program can only read: "quillora: cannot write in
// the data folder /home/a/.local/share/quillora (Read-only file system); what you
// save now will not be kept".
std::string read_only_folder_message(std::string_view role, std::string_view path,
                                     std::string_view reason);

// The one line for a folder that cannot be used: "quillora: cannot use the data
// folder /home/a/.local/share/quillora: Not a directory".
std::string folder_problem_message(std::string_view role, std::string_view path,
                                   std::string_view reason);

// The one line for a window that cannot be opened, from the two display
// variables (null or empty when unset).
std::string no_display_message(const char* x11_display, const char* wayland_display);

}  // namespace quillora
