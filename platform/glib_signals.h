#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/glib_state.h"

// Every signal the program connects goes through these. G_CALLBACK casts any
// function to any handler; these check at compile time that the handler takes
// the instance first and the data last, as GLib will call it. A handler written
// as a lambda is passed with a leading `+`.
namespace quillora::platform {

namespace signal_detail {

template <typename Instance, typename Data, typename... Args>
constexpr void check_handler() {
    static_assert(sizeof...(Args) >= 2, "a handler takes the instance and the data");
    using First = std::tuple_element_t<0, std::tuple<Args...>>;
    using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;
    static_assert(std::is_same_v<First, Instance*>,
                  "the handler's first parameter is the instance");
    static_assert(std::is_same_v<Last, Data*>, "the handler's last parameter is the data");
}

}  // namespace signal_detail

// Connects `handler` to `signal` of `instance`, to be called with `data`, which
// outlives the connection (it lives on the instance, say).
template <typename Instance, typename Result, typename... Args, typename Data>
gulong connect_signal(Instance* instance, const char* signal, Result (*handler)(Args...),
                      Data* data, GConnectFlags flags = G_CONNECT_DEFAULT) {
    signal_detail::check_handler<Instance, Data, Args...>();
    return g_signal_connect_data(instance, signal, G_CALLBACK(handler), data, nullptr, flags);
}

// The same for a handler that needs no data: its last parameter is an unused
// gpointer.
template <typename Instance, typename Result, typename... Args>
gulong connect_signal(Instance* instance, const char* signal, Result (*handler)(Args...),
                      GConnectFlags flags = G_CONNECT_DEFAULT) {
    signal_detail::check_handler<Instance, void, Args...>();
    return g_signal_connect_data(instance, signal, G_CALLBACK(handler), nullptr, nullptr, flags);
}

// The same with data the connection owns: it is deleted when the handler is
// disconnected or the instance goes.
template <typename Instance, typename Result, typename... Args, typename Data>
gulong connect_signal(Instance* instance, const char* signal, Result (*handler)(Args...),
                      std::unique_ptr<Data> data, GConnectFlags flags = G_CONNECT_DEFAULT) {
    signal_detail::check_handler<Instance, Data, Args...>();
    return g_signal_connect_data(instance, signal, G_CALLBACK(handler), data.release(),
                                 delete_closure_data<Data>, flags);
}

// The same, for a connection on an object that may outlive `watched` (a view's
// user content manager, say): the handler and its data go with `watched`.
template <typename Instance, typename Result, typename... Args, typename Data>
gulong connect_signal_watched(Instance* instance, const char* signal, Result (*handler)(Args...),
                              std::unique_ptr<Data> data, GObject* watched) {
    signal_detail::check_handler<Instance, Data, Args...>();
    GClosure* closure =
        g_cclosure_new(G_CALLBACK(handler), data.release(), delete_closure_data<Data>);
    g_object_watch_closure(watched, closure);
    return g_signal_connect_closure(instance, signal, closure, FALSE);
}

// The same with a GObject as the data: the handler is disconnected when that
// object goes.
template <typename Instance, typename Result, typename... Args, typename Data>
gulong connect_signal_while(Instance* instance, const char* signal, Result (*handler)(Args...),
                            Data* object, GConnectFlags flags = G_CONNECT_DEFAULT) {
    signal_detail::check_handler<Instance, Data, Args...>();
    return g_signal_connect_object(instance, signal, G_CALLBACK(handler), object, flags);
}

// The callback and data for a GIO asynchronous call, whose one-shot responder
// `respond(source, result)` runs once when the call ends and is freed after it.
struct AsyncReply {
    GAsyncReadyCallback callback;
    gpointer data;
};

inline AsyncReply reply_once(std::function<void(GObject*, GAsyncResult*)> respond) {
    using Responder = std::function<void(GObject*, GAsyncResult*)>;
    return {+[](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<Responder> owned(static_cast<Responder*>(data));
                (*owned)(source, result);
            },
            new Responder(std::move(respond))};
}

}  // namespace quillora::platform
