/*
 * Finds the descendants of a process in a flat list, and the page processes among them.
 * processes_below collects the whole family by identifier, and page_processes_below then narrows
 * that family by name. Both see just the list they are given, so the result is as old as that
 * list.
 */
#include "app/process_tree.h"

#include <set>
#include <string_view>

namespace quillora {

namespace {

// The kernel cuts "WebKitWebProcess" to its first 15 characters.
constexpr std::string_view kPageProcessName = "WebKitWebProces";

}  // namespace

std::vector<int> processes_below(int root, const std::vector<ProcessEntry>& processes) {
    std::set<int> family = {root};
    // A child may be listed before its parent, so passes repeat until one adds nothing. With root
    // 1 and the entries 5 (parent 3) and 3 (parent 1), the first pass adds 3 and the second adds
    // 5. Counting only new insertions also ends the loop if parents form a circle.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessEntry& entry : processes) {
            if (family.contains(entry.parent) && family.insert(entry.pid).second) {
                grew = true;
            }
        }
    }
    std::vector<int> found;
    for (const ProcessEntry& entry : processes) {
        if (entry.pid != root && family.contains(entry.pid)) {
            found.push_back(entry.pid);
        }
    }
    return found;
}

std::vector<int> page_processes_below(int root, const std::vector<ProcessEntry>& processes) {
    const std::vector<int> below = processes_below(root, processes);
    const std::set<int> family(below.begin(), below.end());
    std::vector<int> found;
    for (const ProcessEntry& entry : processes) {
        if (family.contains(entry.pid) && entry.name.starts_with(kPageProcessName)) {
            found.push_back(entry.pid);
        }
    }
    return found;
}

}  // namespace quillora
