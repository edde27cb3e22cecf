#pragma once

#include <sys/types.h>

#include <vector>

namespace quillora::testing {

// Every descendant of `root`, at any depth.
std::vector<pid_t> processes_under(pid_t root);

// The engine's web content processes among the descendants of `root`.
std::vector<pid_t> web_processes_under(pid_t root);

// True while `pid` runs (a zombie has ended).
bool is_running(pid_t pid);

}  // namespace quillora::testing
