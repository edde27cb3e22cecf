/*
 * Supplies the command groups and registers them with the dispatcher. The built-in groups have
 * only a name and decline every command, while the channel group answers "fetch" with data taken
 * from the ChannelData it was given. In both, handle returns true only once the responder has been
 * called.
 */
#include "bridge/command_groups.h"

#include "base/url_text.h"

namespace quillora {
namespace {

class BuiltinGroup final : public CommandGroup {
  public:
    explicit BuiltinGroup(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    // Returns false with the responder unused, which leaves the answer to the caller.
    bool handle(std::string_view, const BridgeRequest&, Responder&) override { return false; }

  private:
    std::string name_;
};

class ChannelGroup final : public CommandGroup {
  public:
    explicit ChannelGroup(ChannelData& data) : data_(data) {}
    std::string_view name() const override { return "__CHANNEL__"; }

    bool handle(std::string_view command, const BridgeRequest& request,
                Responder& responder) override {
        if (command != "fetch") {
            return false;
        }
        const std::string* header = find_header(request.headers, kChannelIdHeader);
        std::uint32_t id = 0;
        // The null test must come first, as the later ones dereference header. An id such as "+7"
        // is accepted as 7.
        if (header == nullptr || !is_visible_header_text(*header) || !parse_u32(*header, id)) {
            responder(Answer::refusal("missing channel id header"));
            return true;
        }
        if (auto data = data_.take(id)) {
            responder(std::move(*data));
        } else {
            // A failed fetch still counts as handled, so this path also ends in true.
            responder(Answer::refusal("data not found"));
        }
        return true;
    }

  private:
    // Held by reference, not owned: the ChannelData must outlive this group.
    ChannelData& data_;
};

}  // namespace

std::unique_ptr<CommandGroup> make_builtin_group(std::string name) {
    return std::make_unique<BuiltinGroup>(std::move(name));
}

std::unique_ptr<CommandGroup> make_channel_group(ChannelData& data) {
    return std::make_unique<ChannelGroup>(data);
}

void register_builtin_groups(Dispatcher& dispatcher) {
    for (const char* name :
         {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
        dispatcher.add_group(make_builtin_group(name));
    }
}

void register_command_groups(Dispatcher& dispatcher, ChannelData& channels) {
    register_builtin_groups(dispatcher);
    dispatcher.add_group(make_channel_group(channels));
}

}  // namespace quillora
