#pragma once

#include <string>
#include <vector>

namespace quillora {

// One running process, as the system lists it.
struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    std::string name;  // the kernel's short name, at most 15 characters
};

// Every descendant of `root`, at any depth, in the order of `processes`.
std::vector<int> processes_below(int root, const std::vector<ProcessEntry>& processes);

// The engine's page processes among the descendants of `root`: the web content
// processes, which keep nothing the user needs (the network process, which
// writes the cookies and the pages' storage, is not one of them).
std::vector<int> page_processes_below(int root, const std::vector<ProcessEntry>& processes);

}  // namespace quillora
