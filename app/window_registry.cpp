/*
 * Keeps a map from label to native pointer; a label is looked up by key, while a pointer is found
 * by scanning the entries.
 */
#include "app/window_registry.h"

namespace quillora {

void WindowRegistry::add(std::string label, const void* native) {
    by_label_.insert_or_assign(std::move(label), native);
}

bool WindowRegistry::remove(const void* native) {
    for (auto it = by_label_.begin(); it != by_label_.end(); ++it) {
        if (it->second == native) {
            by_label_.erase(it);
            return by_label_.empty();
        }
    }
    // An unknown pointer gives false even when the registry is already empty.
    return false;
}

std::optional<std::string> WindowRegistry::label_of(const void* native) const {
    for (const auto& [label, window] : by_label_) {
        if (window == native) {
            return label;
        }
    }
    return std::nullopt;
}

const void* WindowRegistry::find(std::string_view label) const {
    const auto it = by_label_.find(label);
    return it == by_label_.end() ? nullptr : it->second;
}

}  // namespace quillora
