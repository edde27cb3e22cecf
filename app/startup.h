#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "app/config.h"

namespace quillora {

// Makes descriptors 0, 1 and 2 refer to /dev/null where they are not open, so that
// no file the program opens later can land on them. Aborts if /dev/null cannot be
// opened.
void repair_standard_descriptors();

// Writing to a closed pipe or socket then fails with EPIPE instead of ending the
// process.
void ignore_broken_pipes();

// Maps an inaccessible page at the low end of the calling (main) thread's stack and,
// where SIGSEGV or SIGBUS have no handler yet, installs one that reports a stack
// overflow and aborts. Other faults keep their default outcome.
void install_main_stack_guard();

// All of the above in order, and the main thread's name for reports.
void prepare_process();

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "build-context";

// Runs `build` on a thread of its own with an 8 MiB stack, joins it, and returns
// its result. Failing to start or join the thread is fatal.
AppContext build_context_on_thread(const std::function<AppContext()>& build = build_context);

}  // namespace quillora
