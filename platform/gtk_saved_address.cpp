#include "platform/gtk_saved_address.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/saved_address.h"
#include "base/script_text.h"
#include "base/stderr_line.h"
#include "bridge/dispatcher.h"
#include "generated/app/saved_address_script.h"
#include "platform/gtk_page_messages.h"
#include "platform/gtk_user_scripts.h"
#include "platform/main_loop.h"
#include "platform/owned.h"
#include "platform/synced_file_writer.h"

namespace quillora::platform {
namespace {

constexpr const char* kWorld = "quillora-address";

// Which of the copy's writes the disk has taken: what waits for the last one
// runs once it is done. Shared with the writes, which may end after the view.
struct Writes {
    std::uint64_t queued = 0;
    std::uint64_t done = 0;
    std::vector<std::function<void()>> waiting;
};

// The copy on disk, and what it holds as far as the main thread knows.
struct KeptCopy {
    KeptCopy(std::string path, SavedAddressEvents told)
        : file(std::move(path)), events(std::move(told)) {}
    SyncedFileWriter file;
    SavedAddressEvents events;
    std::optional<std::string> last;
    std::shared_ptr<Writes> writes = std::make_shared<Writes>();
};

constexpr StateSlot<KeptCopy> kKeptCopy("quillora-saved-address");

std::optional<std::string>& problem() {
    static std::optional<std::string> text;
    return text;
}

void note_problem(const std::string& action, const std::string& path, std::string reason) {
    write_stderr_line(address_problem_message(action, path, reason));
    post_to_main([reason = std::move(reason)] { problem() = reason; });
}

// Writes `address` into the copy ("" says the user cleared it).
void write(KeptCopy& copy, std::string address) {
    copy.last = address;
    const std::string action = address.empty() ? "forget" : "save";
    const std::uint64_t number = ++copy.writes->queued;
    copy.file.queue(
        std::move(address),
        [action, path = copy.file.path()](const std::string& reason) {
            note_problem(action, path, reason);
        },
        [writes = copy.writes, number] {
            writes->done = std::max(writes->done, number);
            if (writes->done == writes->queued) {
                for (auto& go_on : std::exchange(writes->waiting, {})) {
                    go_on();
                }
            }
        });
}

// Saves `address` into the copy unless it holds it already.
void update(KeptCopy& copy, std::string address) {
    if (address != copy.last) {
        write(copy, std::move(address));
    }
}

void on_report(WebKitWebView* view, std::string_view text) {
    KeptCopy* copy = kKeptCopy.of(view);
    if (copy == nullptr) {
        return;
    }
    AddressReportOutcome outcome = address_report_outcome(parse_address_report(text));
    if (outcome.keep) {
        update(*copy, std::move(*outcome.keep));
    }
    if (outcome.connect_pressed && copy->events.connect_pressed) {
        copy->events.connect_pressed(*outcome.connect_pressed);
    }
    if (outcome.withdraw_trust && copy->events.trust_withdrawn) {
        copy->events.trust_withdrawn();
    }
}

}  // namespace

void keep_saved_address(WebKitWebView* view, const std::string& data_folder,
                        SavedAddressEvents events) {
    KeptCopy& copy = kKeptCopy.attach(
        view, std::make_unique<KeptCopy>(data_folder + "/" + std::string(kKeptAddressFileName),
                                         std::move(events)));
    KeptAddress kept = read_kept_address(copy.file.path());
    if (kept.problem) {
        write_stderr_line(address_problem_message("read", copy.file.path(), *kept.problem));
        problem() = kept.problem;
    }
    copy.last = kept.address;
    // A report is "saved:" or "connect:" and an address, or "cleared".
    receive_page_messages(view, kSavedAddressHandler, kWorld, kMaxAddressBytes + 16, on_report);

    // The connect page is the local origin's page; no other page gets the script.
    const UrlOrigin& local = local_url_origin();
    const std::string source =
        "if (location.protocol === " + json_string(local.scheme + ":") +
        " && location.host === " + json_string(local.host) + ") {\n" +
        render_saved_address_script(embedded::kSavedAddressScript, kept.address) + "\n}\n";
    add_user_script(webkit_web_view_get_user_content_manager(view), source, kWorld);
}

void keep_address_before_leaving(WebKitWebView* view, const char* target,
                                 std::function<void()> go_on) {
    KeptCopy* copy = kKeptCopy.of(view);
    const char* from = webkit_web_view_get_uri(view);
    const std::optional<std::string> address =
        copy != nullptr && target != nullptr && from != nullptr
            ? address_kept_on_leaving(from, target)
            : std::nullopt;
    if (!address) {
        go_on();
        return;
    }
    if (address != copy->last) {
        write(*copy, *address);
    }
    // The page's own report may have queued that write already; it may not be on
    // the disk yet.
    if (copy->writes->done == copy->writes->queued) {
        go_on();
    } else {
        copy->writes->waiting.push_back(std::move(go_on));
    }
}

std::optional<std::string> saved_address_problem() {
    return problem();
}

}  // namespace quillora::platform
