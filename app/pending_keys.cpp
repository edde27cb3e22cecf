/*
 * Counts the non-modifier key events passed to the page and fills in the page script that counts
 * them on the other side. One table serves both, its keysyms for the view's count and its names
 * for the script, so that both sides leave out the same keys. The count grows with passed_on and
 * goes back to zero with new_page.
 */
#include "app/pending_keys.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/script_text.h"

namespace quillora {
namespace {

struct ModifierKey {
    unsigned keysym;
    std::string_view dom_key;  // KeyboardEvent.key
};

// The engine names Super "Meta" or "Super" depending on its version; both are here.
constexpr std::array<ModifierKey, 15> kModifierKeys{{
    {0xffe1, "Shift"},     // Shift_L
    {0xffe2, "Shift"},     // Shift_R
    {0xffe3, "Control"},   // Control_L
    {0xffe4, "Control"},   // Control_R
    {0xffe5, "CapsLock"},  // Caps_Lock
    {0xffe7, "Meta"},      // Meta_L
    {0xffe8, "Meta"},      // Meta_R
    {0xffe9, "Alt"},       // Alt_L
    {0xffea, "Alt"},       // Alt_R
    {0xffeb, "Super"},     // Super_L
    {0xffec, "Super"},     // Super_R
    {0xffed, "Hyper"},     // Hyper_L
    {0xffee, "Hyper"},     // Hyper_R
    {0xfe03, "AltGraph"},  // ISO_Level3_Shift
    {0xff7f, "NumLock"},   // Num_Lock
}};

}  // namespace

bool is_modifier_keysym(unsigned keysym) {
    return std::any_of(kModifierKeys.begin(), kModifierKeys.end(),
                       [keysym](const ModifierKey& key) { return key.keysym == keysym; });
}

std::string render_pending_keys_script(std::string_view script_template) {
    std::vector<std::string_view> names;
    for (const ModifierKey& key : kModifierKeys) {
        // Left and right keys share a name, so the fifteen rows give nine names, in table order.
        if (std::find(names.begin(), names.end(), key.dom_key) == names.end()) {
            names.push_back(key.dom_key);
        }
    }
    std::string list = "[";
    for (std::string_view name : names) {
        // The list starts as "[", so a size above 1 means a name is already in it and a comma is
        // due.
        list += (list.size() > 1 ? ", " : "") + json_string(name);
    }
    list += "]";
    std::string script(script_template);
    replace_all(script, "__QUILLORA_MODIFIER_KEYS__", list);
    return script;
}

void PendingKeys::passed_on(unsigned keysym) {
    if (!is_modifier_keysym(keysym)) {
        count_ += 1;
    }
}

void PendingKeys::new_page() {
    count_ = 0;
}

}  // namespace quillora
