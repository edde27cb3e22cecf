#include "platform/main_loop.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "base/fatal.h"
#include "platform/owned.h"

namespace quillora::platform {

namespace {

using Task = std::function<void()>;

gboolean run_posted(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void run_pooled(gpointer data, gpointer /*user_data*/) {
    std::unique_ptr<Task> task(static_cast<Task*>(data));
    (*task)();
}

// Made on first use and ended by finish_background_work(); both on the main
// thread, which is the only one that hands work to the pool.
GThreadPool* pool = nullptr;

GThreadPool* worker_pool() {
    if (pool == nullptr) {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        GError* error = nullptr;
        pool = g_thread_pool_new(run_pooled, nullptr, static_cast<gint>(cores), FALSE, &error);
        if (pool == nullptr) {
            const Owned<GError> owned = adopt(error);
            fatal(std::string("cannot start the worker pool: ") +
                  (owned ? owned->message : "unknown error"));
        }
    }
    return pool;
}

}  // namespace

void post_to_main(std::function<void()> task) {
    // Always queued, never run in place, so a responder called on the main thread
    // still answers after its caller has returned.
    // The source owns the task: it is freed after running, or with the source
    // when the loop ends first.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted,
                    std::make_unique<Task>(std::move(task)).release(), delete_owned<Task>);
}

void run_on_main(std::function<void()> task) {
    if (on_main_thread()) {
        task();
    } else {
        post_to_main(std::move(task));
    }
}

void run_in_background(std::function<void()> work) {
    GError* error = nullptr;
    // The pool's thread takes the task over (run_pooled).
    if (!g_thread_pool_push(worker_pool(), std::make_unique<Task>(std::move(work)).release(),
                            &error)) {
        const Owned<GError> owned = adopt(error);
        fatal(std::string("cannot queue work: ") + (owned ? owned->message : "unknown"));
    }
}

void finish_background_work() {
    if (pool != nullptr) {
        g_thread_pool_free(pool, FALSE, TRUE);
        pool = nullptr;
    }
}

bool on_main_thread() {
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace quillora::platform
