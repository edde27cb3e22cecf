#pragma once

#include "bridge/command_groups.h"
#include "bridge/dispatcher.h"

namespace quillora {

// The dispatcher as start-up builds it, with the program's (empty) access tables
// and a fixed key; it lives for the whole fuzzing run.
inline Dispatcher& fuzz_dispatcher() {
    static const AccessTables tables;
    static ChannelData channels;
    static Dispatcher* dispatcher = [] {
        auto* d = new Dispatcher("0123456789abcdefghij", tables, [](std::string_view) {});
        register_command_groups(*d, channels);
        return d;
    }();
    return *dispatcher;
}

// Every request the dispatcher handles must be answered exactly once.
inline void check_answered_once(Dispatcher::Outcome outcome, int answers) {
    if ((outcome == Dispatcher::Outcome::Handled) != (answers == 1)) {
        __builtin_trap();
    }
}

}  // namespace quillora
