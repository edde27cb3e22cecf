#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillora {

// The local-storage key under which the connect page saves the server address.
inline constexpr std::string_view kSavedAddressStorageKey = "quillora.serverAddress";

// The program's own copy of that address, in its data folder: written and synced
// the moment the page saves it, so that it survives however the program ends.
// An empty copy says that the user cleared the address. The copy is newer than
// the engine's storage, which is written later and can be lost: where the two
// differ at start, the copy wins.
inline constexpr std::string_view kKeptAddressFileName = "server-address";

// The script-message handler the connect page reports to.
inline constexpr std::string_view kSavedAddressHandler = "savedAddress";

// Far longer than any server address; a longer text is not one.
inline constexpr std::size_t kMaxAddressBytes = 8192;

// What the connect page's saved-address script reports: an address the page saved, that
// the user cleared it, or nothing usable.
struct AddressSaved {
    std::string address;
};
struct AddressCleared {};
// The user pressed Connect and the page saved and set off for this address.
struct AddressConnected {
    std::string address;
};
struct NotAnAddressReport {};
using AddressReport =
    std::variant<AddressSaved, AddressCleared, AddressConnected, NotAnAddressReport>;

// "saved:<address>", "connect:<address>" or "cleared". An address must look like
// what the page saves: an https:// address of printable text, at most
// kMaxAddressBytes.
AddressReport parse_address_report(std::string_view message);

// What a report changes: the copy to keep ("" for cleared), the address the user
// pressed Connect for, and whether the trust given to certificates goes.
struct AddressReportOutcome {
    std::optional<std::string> keep;
    std::optional<std::string> connect_pressed;
    bool withdraw_trust = false;
};
AddressReportOutcome address_report_outcome(const AddressReport& report);

// The saved-address script for this run, with the saved address ("" for cleared, or
// none) filled in.
std::string render_saved_address_script(std::string_view script_template,
                                        const std::optional<std::string>& kept);

// True when `text` could be an address the page saved.
bool is_keepable_address(std::string_view text);

// The address to keep before a navigation from `from` to `to` goes ahead: the
// connect page leaves only for the address it has just saved, so a navigation
// from it to a keepable address is the user's Connect. Nothing otherwise.
std::optional<std::string> address_kept_on_leaving(std::string_view from, std::string_view to);

// The saved address ("" when the user cleared it), or nothing when there is no
// copy; `problem` says why an existing copy could not be read.
struct KeptAddress {
    std::optional<std::string> address;
    std::optional<std::string> problem;
};
KeptAddress read_kept_address(const std::string& path);

// The one line for a copy that could not be read or written: "quillora: cannot
// save the server address in /home/a/.local/share/quillora/server-address: No space
// left on device".
std::string address_problem_message(std::string_view action, std::string_view path,
                                    std::string_view reason);

}  // namespace quillora
