/*
 * Decides which text may be kept as a server address, and carries that address between the page's
 * messages, the page script and a file. A message is first parsed into an AddressReport, which
 * address_report_outcome then turns into what to keep, whether connecting was asked for and
 * whether trust is withdrawn. Addresses from messages, from navigation and from the file all have
 * to pass is_keepable_address, except that an empty file is accepted too.
 */
#include "app/saved_address.h"

#include "app/durable_file.h"
#include "base/local_origin.h"
#include "base/script_text.h"
#include "base/server_scheme.h"
#include "base/url_text.h"

namespace quillora {
namespace {

constexpr std::string_view kSavedPrefix = "saved:";
constexpr std::string_view kConnectPrefix = "connect:";

}  // namespace

bool is_keepable_address(std::string_view text) {
    if (text.size() > kMaxAddressBytes || text.size() <= 8 || !is_valid_utf8(text)) {
        return false;
    }
    if (!is_server_address(text)) {
        return false;
    }
    // Read as unsigned, the bytes of non-ASCII characters (0x80 and up) pass; as a signed char
    // they would be negative and fail the 0x20 test.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> address_kept_on_leaving(std::string_view from, std::string_view to) {
    if (!is_local_address(from) || !is_keepable_address(to)) {
        return std::nullopt;
    }
    return std::string(to);
}

AddressReport parse_address_report(std::string_view message) {
    if (message == "cleared") {
        return AddressCleared{};
    }
    // A known prefix before an address that cannot be kept falls through to NotAnAddressReport,
    // which leaves the outcome at its defaults.
    if (message.starts_with(kSavedPrefix)) {
        const std::string_view address = message.substr(kSavedPrefix.size());
        if (is_keepable_address(address)) {
            return AddressSaved{std::string(address)};
        }
    }
    if (message.starts_with(kConnectPrefix)) {
        const std::string_view address = message.substr(kConnectPrefix.size());
        if (is_keepable_address(address)) {
            return AddressConnected{std::string(address)};
        }
    }
    return NotAnAddressReport{};
}

AddressReportOutcome address_report_outcome(const AddressReport& report) {
    AddressReportOutcome outcome;
    if (const auto* saved = std::get_if<AddressSaved>(&report)) {
        outcome.keep = saved->address;
    } else if (const auto* connect = std::get_if<AddressConnected>(&report)) {
        outcome.keep = connect->address;
        outcome.connect_pressed = connect->address;
    } else if (std::holds_alternative<AddressCleared>(report)) {
        outcome.keep = "";
        // Clearing the server also withdraws the trust given to its certificate:
        // the next server starts from nothing trusted.
        outcome.withdraw_trust = true;
    }
    return outcome;
}

std::string render_saved_address_script(std::string_view script_template,
                                        const std::optional<std::string>& kept) {
    std::string script(script_template);
    replace_all(script, "__QUILLORA_STORAGE_KEY__", json_string(kSavedAddressStorageKey));
    // Without a kept address the script gets a bare null, not a quoted string, so it can tell
    // "none" from any text.
    replace_all(script, "__QUILLORA_KEPT_ADDRESS__", kept ? json_string(*kept) : "null");
    return with_message_handler(script, kSavedAddressHandler);
}

KeptAddress read_kept_address(const std::string& path) {
    KeptAddress out;
    FileText file = read_small_file(path, kMaxAddressBytes);
    out.problem = std::move(file.problem);
    if (file.text) {
        // The file's text is held to the same rule as a page's message; when it fails, the address
        // stays unset and the problem says why.
        if (file.text->empty() || is_keepable_address(*file.text)) {
            out.address = std::move(file.text);
        } else {
            out.problem = "the file does not hold a server address";
        }
    }
    return out;
}

std::string address_problem_message(std::string_view action, std::string_view path,
                                    std::string_view reason) {
    return "quillora: cannot " + std::string(action) + " the server address in " +
           std::string(path) + ": " + std::string(reason);
}

}  // namespace quillora
