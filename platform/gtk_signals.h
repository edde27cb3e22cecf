#pragma once

#include <glib-object.h>

#include <tuple>
#include <type_traits>

namespace quillora::platform {

// Connects `handler` to `signal` of `instance`, to be called with `data`.
// G_CALLBACK casts any function to any handler; this checks at compile time that
// the handler takes the instance first and the data last, as GLib will call it.
template <typename Instance, typename Result, typename... Args, typename Data>
gulong connect_signal(Instance* instance, const char* signal, Result (*handler)(Args...),
                      Data* data) {
    static_assert(sizeof...(Args) >= 2, "a handler takes the instance and the data");
    using First = std::tuple_element_t<0, std::tuple<Args...>>;
    using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;
    static_assert(std::is_same_v<First, Instance*>,
                  "the handler's first parameter is the instance");
    static_assert(std::is_same_v<Last, Data*>, "the handler's last parameter is the data");
    return g_signal_connect(instance, signal, G_CALLBACK(handler), data);
}

}  // namespace quillora::platform
