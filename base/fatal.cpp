/*
 * Ends the process with a report that names the thread and the source location. Each thread keeps
 * its own report name, which fatal reads back through report_thread_name.
 */
#include "base/fatal.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace quillora {

namespace {
thread_local std::string t_thread_name;
}

void set_report_thread_name(std::string_view name) {
    t_thread_name = name;
}

std::string report_thread_name() {
    if (!t_thread_name.empty()) {
        return t_thread_name;
    }
    // Fallback for a thread that set no name; Linux limits thread names to 16 bytes including the
    // terminator.
    std::array<char, 16> buffer{};
    if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) == 0 && buffer[0] != 0) {
        return buffer.data();
    }
    return "<unnamed>";
}

void fatal(std::string_view message, std::source_location where) {
    std::string report = "fatal error in thread '" + report_thread_name() + "' at " +
                         where.file_name() + ":" + std::to_string(where.line()) + ": ";
    report.append(message);
    report.push_back('\n');
    // One write, so that the report is not interleaved with other threads' output.
    const char* data = report.data();
    std::size_t left = report.size();
    // A write may take only part of the report, so the rest is sent again; an error ends the loop,
    // and the abort still follows.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) {
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    std::abort();
}

}  // namespace quillora
