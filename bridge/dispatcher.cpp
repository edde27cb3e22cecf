/*
 * Decides what happens to a bridge request: dropped for a wrong invoke key, refused by the access
 * check, or handed to the command group it names. dispatch first compares the key, then asks
 * access_granted with the request's origin and view labels, and only then looks for a group.
 * Groups are owned by the dispatcher and guarded by a mutex, while ChannelData has its own lock
 * and holds answers until they are taken.
 */
#include "bridge/dispatcher.h"

#include "base/local_origin.h"
#include "base/stderr_line.h"
#include "bridge/transport_script.h"
#include "bridge/url_origin.h"

namespace quillora {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Compares without stopping at the first difference, so that the time taken says
// nothing about how much of a guessed key was right.
bool same_key(std::string_view a, std::string_view b) {
    // A length difference is recorded up front: "abc" against "abcd" agrees in all three compared
    // characters but still fails. The loop runs over `a`, the key that came with the request.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    }
    return diff == 0;
}

}  // namespace

void ChannelData::put(std::uint32_t channel, Answer data) {
    std::lock_guard lock(mutex_);
    // A second answer for the same channel replaces one that was not fetched yet.
    waiting_.insert_or_assign(channel, std::move(data));
}

std::optional<Answer> ChannelData::take(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    const auto it = waiting_.find(channel);
    if (it == waiting_.end()) {
        return std::nullopt;
    }
    // Moved out before the erase destroys the entry, so each stored answer is handed out once.
    Answer data = std::move(it->second);
    waiting_.erase(it);
    return data;
}

const UrlOrigin& local_url_origin() {
    // Parsed on first use and kept for the program's life, so callers may hold the reference.
    static const UrlOrigin origin = [] {
        const auto parsed = parse_url_origin(kLocalOrigin);
        return parsed ? *parsed : UrlOrigin{};
    }();
    return origin;
}

RequestOrigin request_origin(std::string_view url) {
    const UrlOrigin& local = local_url_origin();
    const auto parsed = parse_url_origin(url);
    // Compares only scheme and host, so "localhost" counts as local whatever its port. The
    // comparison below needs the whole origin to match.
    if (parsed && parsed->scheme == local.scheme && parsed->host == "localhost") {
        return {true, {}};
    }
    if (parsed && *parsed == local) {
        return {true, {}};
    }
    // A URL that does not parse also ends here, as a remote origin with its text kept for the
    // access check.
    return {false, std::string(url)};
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string no_group_text(std::string_view group) {
    return "plugin " + std::string(group) + " not found";
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

// `tables` is kept by reference and must outlive the dispatcher. An empty `log_line` is replaced
// here, so accepts_key can call it without a test.
Dispatcher::Dispatcher(std::string invoke_key, const AccessTables& tables, LogLine log_line)
    : invoke_key_(std::move(invoke_key)),
      tables_(tables),
      log_line_(log_line ? std::move(log_line) : LogLine(write_stderr_line)),
      wrong_key_line_("Quillora: dropped a bridge request: its invoke key did not match") {}

bool Dispatcher::accepts_key(std::string_view invoke_key) {
    if (same_key(invoke_key, invoke_key_)) {
        return true;
    }
    if (auto line = wrong_key_line_.note(RateLimitedLine::Clock::now())) {
        log_line_(*line);
    }
    return false;
}

void Dispatcher::add_group(std::unique_ptr<CommandGroup> group) {
    std::lock_guard lock(groups_mutex_);
    groups_.push_back(std::move(group));
}

std::vector<std::string> Dispatcher::group_names() const {
    std::lock_guard lock(groups_mutex_);
    std::vector<std::string> names;
    names.reserve(groups_.size());
    for (const auto& g : groups_) {
        names.emplace_back(g->name());
    }
    return names;
}

Dispatcher::Outcome Dispatcher::dispatch(const BridgeRequest& request, const ViewLabels& labels,
                                         Responder& responder) {
    const RequestOrigin origin = request_origin(request.url);

    // Must come before any use of the responder, because a dropped request has to stay unanswered.
    if (!accepts_key(request.invoke_key)) {
        return Outcome::Dropped;
    }

    const std::string_view command = request.command;
    const bool granted = access_granted(tables_, command, origin, labels);

    if (command.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
        const std::string_view rest = command.substr(kPluginPrefix.size());
        const std::size_t bar = rest.find('|');
        // "plugin:a|b|c" gives group "a" and name "b"; the access check above saw the full text.
        // Without a bar the group is the whole rest and the name stays empty.
        const std::string_view group = rest.substr(0, bar);
        std::string_view name;
        if (bar != std::string_view::npos) {
            name = rest.substr(bar + 1);
            name = name.substr(0, name.find('|'));
        }
        // The channel fetch is exempt from the access check, but only when the whole command
        // matches exactly.
        if (command != kChannelFetchCommand && !granted) {
            responder(Answer::refusal(not_allowed_text(command)));
            return Outcome::Handled;
        }
        // The lock is held while the group's handler runs, so a handler must not call add_group or
        // group_names on this thread: the mutex is not recursive.
        std::lock_guard lock(groups_mutex_);
        for (const auto& g : groups_) {
            if (g->name() == group) {
                if (!g->handle(name, request, responder)) {
                    // handle gave false, so the group has not answered and the one answer is given
                    // here.
                    responder(Answer::refusal(not_found_text(name)));
                }
                return Outcome::Handled;
            }
        }
        responder(Answer::refusal(no_group_text(group)));
        return Outcome::Handled;
    }

    // Application commands: the program registers none, so whatever the access
    // check allows ends as not found.
    if (!(origin.local && !tables_.has_program_acl()) && !granted) {
        // Reached without a grant by remote requests, and by local ones once the program has an
        // ACL. A local request without a program ACL gets the not-found text instead.
        responder(Answer::refusal(not_allowed_text(command)));
        return Outcome::Handled;
    }
    responder(Answer::refusal(not_found_text(command)));
    return Outcome::Handled;
}

}  // namespace quillora
