#pragma once

#include <sys/types.h>

#include <vector>

namespace quillora::testing {

// The engine's web content processes among the descendants of `root`.
std::vector<pid_t> web_processes_under(pid_t root);

}  // namespace quillora::testing
