#include "platform/main_loop.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "app/fatal.h"

namespace quillora::platform {

namespace {

using Task = std::function<void()>;

gboolean run_posted(gpointer data) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    (*task)();
    return G_SOURCE_REMOVE;
}

void run_pooled(gpointer data, gpointer /*user_data*/) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    (*task)();
}

GThreadPool* worker_pool() {
    static GThreadPool* pool = [] {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        GError* error = nullptr;
        GThreadPool* p =
            g_thread_pool_new(run_pooled, nullptr, static_cast<gint>(cores), FALSE, &error);
        if (p == nullptr) {
            fatal(std::string("cannot start the worker pool: ") +
                  (error != nullptr ? error->message : "unknown error"));
        }
        return p;
    }();
    return pool;
}

}  // namespace

void post_to_main(std::function<void()> task) {
    // Always queued, never run in place, so a responder called on the main thread
    // still answers after its caller has returned.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Task(std::move(task)), nullptr);
}

void run_in_background(std::function<void()> work) {
    GError* error = nullptr;
    if (!g_thread_pool_push(worker_pool(), new Task(std::move(work)), &error)) {
        fatal(std::string("cannot queue work: ") + (error != nullptr ? error->message : "unknown"));
    }
}

bool on_main_thread() {
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace quillora::platform
