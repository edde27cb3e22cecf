#include "tests/helpers/processes.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace quillora::testing {

namespace {

struct Listed {
    std::set<pid_t> family;
    std::vector<std::pair<pid_t, std::string>> names;
};

Listed list_under(pid_t root) {
    namespace fs = std::filesystem;
    // Map every process to its parent, then collect root's descendants.
    std::vector<std::pair<pid_t, pid_t>> parent_of;
    std::vector<std::pair<pid_t, std::string>> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream status(entry.path() / "status");
        std::string line;
        std::string comm;
        pid_t ppid = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) {
                comm = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.rfind("PPid:", 0) == 0) {
                ppid = std::stoi(line.substr(5));
            }
        }
        const pid_t pid = std::stoi(name);
        parent_of.emplace_back(pid, ppid);
        names.emplace_back(pid, comm);
    }
    std::set<pid_t> family = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent_of) {
            if (family.count(ppid) != 0 && family.insert(pid).second) {
                grew = true;
            }
        }
    }
    family.erase(root);
    return {family, names};
}

}  // namespace

std::vector<pid_t> processes_under(pid_t root) {
    const Listed listed = list_under(root);
    return {listed.family.begin(), listed.family.end()};
}

std::vector<pid_t> web_processes_under(pid_t root) {
    const Listed listed = list_under(root);
    std::vector<pid_t> out;
    for (const auto& [pid, comm] : listed.names) {
        if (listed.family.count(pid) != 0 && comm.rfind("WebKitWebProces", 0) == 0) {
            out.push_back(pid);
        }
    }
    return out;
}

bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return false;
    }
    // The state follows the name, which is in parentheses and may hold spaces.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

}  // namespace quillora::testing
