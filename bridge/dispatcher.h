#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/access_tables.h"
#include "bridge/bridge_request.h"
#include "bridge/rate_limited_line.h"
#include "bridge/url_origin.h"

namespace quillora {

// A named group of native commands, addressed as "plugin:<group>|<command>".
class CommandGroup {
  public:
    virtual ~CommandGroup() = default;
    virtual std::string_view name() const = 0;
    // Runs `command` and answers through `responder` (now or later, once), or
    // gives false when the group has no such command.
    virtual bool handle(std::string_view command, const BridgeRequest& request,
                        Responder& responder) = 0;
};

// Data waiting to be fetched by a page, per channel id.
class ChannelData {
  public:
    void put(std::uint32_t channel, Answer data);
    std::optional<Answer> take(std::uint32_t channel);

  private:
    std::mutex mutex_;
    std::map<std::uint32_t, Answer> waiting_;
};

// The local origin, parsed.
const UrlOrigin& local_url_origin();

// Tells where a request comes from, by the URL that decides its origin.
RequestOrigin request_origin(std::string_view url);

// Checks every bridge request and answers it, hands it to its command group, or
// drops it. One per run; called on the main thread.
class Dispatcher {
  public:
    using LogLine = std::function<void(std::string_view)>;

    // `log_line` receives the line written for requests with a wrong key (at most
    // a few a second; see RateLimitedLine); by default it goes to standard error.
    Dispatcher(std::string invoke_key, const AccessTables& tables, LogLine log_line = {});

    void add_group(std::unique_ptr<CommandGroup> group);
    std::vector<std::string> group_names() const;

    // The invoke-key check on its own, for a channel that can check the key before
    // it reads the rest of a request. A wrong key is logged as a dropped request.
    bool accepts_key(std::string_view invoke_key);

    enum class Outcome { Handled, Dropped };

    // Answers the request through `responder`, or hands both to a command group.
    // A request with a wrong invoke key is Dropped: the responder is left unused,
    // and the caller must keep it from answering, so that the request never settles.
    Outcome dispatch(const BridgeRequest& request, const ViewLabels& labels, Responder& responder);

  private:
    std::string invoke_key_;
    const AccessTables& tables_;
    LogLine log_line_;
    RateLimitedLine wrong_key_line_;
    mutable std::mutex groups_mutex_;
    std::vector<std::unique_ptr<CommandGroup>> groups_;
};

// The not-allowed, no-group and not-found texts.
std::string not_allowed_text(std::string_view command);
std::string no_group_text(std::string_view group);
std::string not_found_text(std::string_view command);

}  // namespace quillora
