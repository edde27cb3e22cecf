#pragma once

#include <functional>

namespace quillora::platform {

// Queues `task` on the main loop; safe from any thread.
void post_to_main(std::function<void()> task);

// Runs `work` on the shared worker pool. Main thread only.
void run_in_background(std::function<void()> work);

// Waits for the work handed to the pool to finish, and ends the pool. Work reads
// what the shell owns (the asset table), so the shell calls this before it lets
// go of it. Main thread only.
void finish_background_work();

// True on the thread that runs the main loop (the process's first thread).
bool on_main_thread();

}  // namespace quillora::platform
