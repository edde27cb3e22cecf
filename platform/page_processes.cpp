/*
 * Lists processes from /proc and ends page processes: one view's through WebKit, or, with SIGKILL,
 * those page_processes_below picks from a fresh table and this process's pid.
 */
#include "platform/page_processes.h"

#include <signal.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/process_tree.h"

namespace quillora::platform {

std::vector<ProcessEntry> read_process_table() {
    namespace fs = std::filesystem;
    std::vector<ProcessEntry> table;
    std::error_code error;
    // With `error` passed, a /proc that cannot be opened gives an empty table instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Processes are the all-digit names: "1234" passes, "self" is skipped before std::stoi
        // could throw on it.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        ProcessEntry process;
        process.pid = std::stoi(name);
        // A process that has ended since the listing yields no lines; its entry is still added,
        // with only the pid set.
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) {
                // Position 5 is just past "Name:", so "Name:\tbash" gives "bash".
                const auto start = line.find_first_not_of(" \t", 5);
                process.name = start == std::string::npos ? "" : line.substr(start);
            } else if (line.starts_with("PPid:")) {
                process.parent = std::stoi(line.substr(5));
                break;  // Name comes first
            }
        }
        table.push_back(std::move(process));
    }
    return table;
}

void end_page_process(WebKitWebView* view) {
    webkit_web_view_terminate_web_process(view);
}

void kill_page_processes_left() {
    for (const int pid : page_processes_below(getpid(), read_process_table())) {
        kill(pid, SIGKILL);
    }
}

}  // namespace quillora::platform
