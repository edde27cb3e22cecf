#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillora::platform {

// Keeps one small file up to date from worker threads, so that the main thread
// never waits for a disk: each write is synced (durable_file.h), one at a time,
// and newest last (a write that finds a newer one done already is skipped).
class SyncedFileWriter {
  public:
    // Told, on the worker thread, why a write or removal failed.
    using OnFailure = std::function<void(const std::string& reason)>;

    explicit SyncedFileWriter(std::string path);

    // Queues writing `text` to the file, or removing it when there is none, and
    // then runs `on_written` on the main thread, however the write went (a write
    // skipped for a newer one counts as done). Main thread only.
    void queue(std::optional<std::string> text, OnFailure on_failure,
               std::function<void()> on_written = {});

    const std::string& path() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillora::platform
