#pragma once

#include <memory>
#include <string>

#include "bridge/dispatcher.h"

namespace quillora {

// The built-in groups, in the order start-up registers them: path, event, window,
// webview, app, resources, image, menu. None of their commands is implemented
// here: with empty access tables no request can reach them, and one that did
// would be answered with the not-found text. The groups stay all the same: a
// grant added to the tables then reaches a group that answers it.
std::unique_ptr<CommandGroup> make_builtin_group(std::string name);

// "__CHANNEL__", whose one command, fetch, hands out data waiting on a channel.
std::unique_ptr<CommandGroup> make_channel_group(ChannelData& data);

// Registers the built-in groups, in start-up's order.
void register_builtin_groups(Dispatcher& dispatcher);

// Every group start-up registers: the built-in ones, then (once the menu is in
// place) the channel group.
void register_command_groups(Dispatcher& dispatcher, ChannelData& channels);

}  // namespace quillora
