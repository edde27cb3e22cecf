/*
 * Hands each write or removal of one file to a background worker. The main thread numbers the
 * requests, and a worker applies its own only if no higher number has been applied, holding the
 * mutex throughout the disk work.
 */
#include "platform/synced_file_writer.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "app/durable_file.h"
#include "platform/main_loop.h"

namespace quillora::platform {

struct SyncedFileWriter::State {
    std::string path;
    std::uint64_t queued = 0;  // main thread
    std::mutex mutex;
    std::uint64_t applied = 0;  // under mutex
};

SyncedFileWriter::SyncedFileWriter(std::string path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
}

const std::string& SyncedFileWriter::path() const {
    return state_->path;
}

void SyncedFileWriter::queue(std::optional<std::string> text, OnFailure on_failure,
                             std::function<void()> on_written) {
    const std::uint64_t generation = ++state_->queued;
    // The job holds its own share of the state, so it can still run after the writer is destroyed.
    run_in_background([state = state_, generation, text = std::move(text),
                       on_failure = std::move(on_failure),
                       on_written = std::move(on_written)]() mutable {
        {
            std::lock_guard lock(state->mutex);
            // If request 2 gets the mutex before request 1, `applied` is 2 and request 1 is
            // skipped.
            if (generation >= state->applied) {
                state->applied = generation;
                const auto failure =
                    text ? write_file_synced(state->path, *text) : remove_file_synced(state->path);
                if (failure && on_failure) {
                    on_failure(*failure);
                }
            }
        }
        if (on_written) {
            post_to_main(std::move(on_written));
        }
    });
}

}  // namespace quillora::platform
