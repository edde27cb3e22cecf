#pragma once

#include <functional>

namespace quillora::platform {

// Queues `task` on the main loop; safe from any thread.
void post_to_main(std::function<void()> task);

// Runs `work` on the shared worker pool.
void run_in_background(std::function<void()> work);

// True on the thread that runs the main loop (the process's first thread).
bool on_main_thread();

}  // namespace quillora::platform
