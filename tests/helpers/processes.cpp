/*
 * Answers process questions for tests: two lookups search the platform's process table below a
 * root, and a liveness check reads the process's own /proc entry.
 */
#include "tests/helpers/processes.h"

#include <fstream>
#include <string>

#include "app/process_tree.h"
#include "platform/page_processes.h"

namespace quillora::testing {

std::vector<pid_t> processes_under(pid_t root) {
    const std::vector<int> found = processes_below(root, platform::read_process_table());
    return {found.begin(), found.end()};
}

std::vector<pid_t> web_processes_under(pid_t root) {
    const std::vector<int> found = page_processes_below(root, platform::read_process_table());
    return {found.begin(), found.end()};
}

bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No readable entry means the process is gone.
    if (!std::getline(stat, text)) {
        return false;
    }
    // The state follows the name, which is in parentheses and may hold spaces.
    const auto close = text.rfind(')');
    // In "12 (a b) S 1" the last ')' is at 7 and the state at 9.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

}  // namespace quillora::testing
