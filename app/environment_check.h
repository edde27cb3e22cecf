#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Makes the folder `path` (with its parents) where it is missing, and checks that
// it is a folder the program can write in. Returns why it cannot be used, or
// nullopt when it can.
std::optional<std::string> folder_problem(const std::string& path);

// Like folder_problem, but a folder the program can read and not write passes:
// the engine runs on it, and only saving fails. Why the folder cannot be used at
// all, or nullopt.
std::optional<std::string> readable_folder_problem(const std::string& path);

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
