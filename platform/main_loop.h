#pragma once

#include <functional>

// Which thread runs what:
// - The main thread (the process's first) runs the event loop and everything that
//   touches GTK or WebKit: the window and its view, the scheme and message
//   handlers, the dispatcher, the load watcher, the saved-address scripts' reports.
// - Worker threads (run_in_background) do work that can take a while and touches
//   neither GTK nor WebKit: parsing large bridge bodies, writing the kept server
//   address and the trusted certificates, asking the media registry for
//   decoders. What they find comes back as a task posted to the main thread, or
//   through a one-shot responder that posts it there.
// - Start-up builds the context on a thread of its own with a large stack and
//   joins it before the loop starts.
// What only the main thread uses carries no lock. The dispatcher's group registry
// and the channel store keep theirs: a command group may answer, and put data on
// a channel, from a worker, and the group lookup runs under the registry's lock
// so that a group is never called while the registry changes.
namespace quillora::platform {

// Queues `task` on the main loop; safe from any thread.
void post_to_main(std::function<void()> task);

// Runs `task` now when called on the main thread, or queues it there otherwise.
void run_on_main(std::function<void()> task);

// Runs `work` on the shared worker pool. Main thread only.
void run_in_background(std::function<void()> work);

// Waits for the work handed to the pool to finish, and ends the pool. Work reads
// what the shell owns (the asset table), so the shell calls this before it lets
// go of it. Main thread only.
void finish_background_work();

// True on the thread that runs the main loop (the process's first thread).
bool on_main_thread();

}  // namespace quillora::platform
