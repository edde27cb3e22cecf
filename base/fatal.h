#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace quillora {

// Names the calling thread for fatal reports. The main thread is "main"; threads
// that we start carry the name of their job.
void set_report_thread_name(std::string_view name);
std::string report_thread_name();

// Writes "fatal error in thread '<name>' at <file>:<line>: <message>" to standard
// error and aborts. No cleanup runs.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace quillora
