#pragma once

#include <glib-object.h>

#include <memory>

// What the program keeps on GLib's side, typed: data handed to GLib to free,
// timers held by their owners, state stored on an object. GLib only, so the
// web-process extension uses it too.
namespace quillora::platform {

// Data handed to GLib to keep (made with `new`, usually by releasing a
// unique_ptr) is freed by one of these, as a GDestroyNotify or a GClosureNotify.
template <typename T>
void delete_owned(gpointer data) {
    delete static_cast<T*>(data);
}
template <typename T>
void delete_closure_data(gpointer data, GClosure* /*closure*/) {
    delete static_cast<T*>(data);
}

// A timer whose handler works on its owner's data: the owner holds it, and
// removing the owner removes the timer, so the handler never runs on data that
// is gone. The handler takes the data's own type, so nothing is cast by hand.
// Timers whose handler owns its data take a destroy notify instead (see
// post_to_main).
class OwnedTimer {
  public:
    OwnedTimer() = default;
    OwnedTimer(const OwnedTimer&) = delete;
    OwnedTimer& operator=(const OwnedTimer&) = delete;
    ~OwnedTimer() { reset(); }

    // Calls `handler(data)` once, `ms` milliseconds from now, in place of any
    // timer held before.
    template <typename Data>
    void once_after(guint ms, void (*handler)(Data*), Data* data) {
        start(ms, handler, data, false);
    }

    // Calls `handler(data)` every `ms` milliseconds until removed.
    template <typename Data>
    void every(guint ms, void (*handler)(Data*), Data* data) {
        start(ms, handler, data, true);
    }

    // Removes the timer held, if any.
    void reset() {
        if (id_ != 0) {
            g_source_remove(id_);
        }
        id_ = 0;
    }

    bool active() const { return id_ != 0; }

  private:
    template <typename Data>
    struct Call {
        OwnedTimer* source;
        void (*handler)(Data*);
        Data* data;
        bool repeat;
    };

    template <typename Data>
    void start(guint ms, void (*handler)(Data*), Data* data, bool repeat) {
        reset();
        id_ = g_timeout_add_full(
            G_PRIORITY_DEFAULT, ms,
            +[](gpointer p) -> gboolean {
                const auto* call = static_cast<const Call<Data>*>(p);
                if (!call->repeat) {
                    call->source->id_ = 0;  // ended: there is nothing left to remove
                }
                const bool again = call->repeat;
                call->handler(call->data);  // may start the next timer on this source
                return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            new Call<Data>{this, handler, data, repeat}, delete_owned<Call<Data>>);
    }

    guint id_ = 0;
};

// Calls `handler(data)` once, at the main loop's next idle turn; `data` must live
// until then.
template <typename Data>
void run_when_idle(void (*handler)(Data*), Data* data) {
    struct Call {
        void (*handler)(Data*);
        Data* data;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer p) -> gboolean {
            const auto* call = static_cast<const Call*>(p);
            call->handler(call->data);
            return G_SOURCE_REMOVE;
        },
        new Call{handler, data}, delete_owned<Call>);
}

// A place on a GObject for one piece of C++ state of type `State`, under a name
// of its own. The object deletes the state when it is finalized, or when the slot
// is filled again.
template <typename State>
class StateSlot {
  public:
    explicit constexpr StateSlot(const char* key) : key_(key) {}

    // Stores `state` on `object` and returns it; the object now owns it.
    State& attach(gpointer object, std::unique_ptr<State> state) const {
        State* stored = state.release();
        g_object_set_data_full(G_OBJECT(object), key_, stored, delete_owned<State>);
        return *stored;
    }

    // The state stored on `object`, or null when there is none (yet, or any more).
    State* of(gpointer object) const {
        return static_cast<State*>(g_object_get_data(G_OBJECT(object), key_));
    }

  private:
    const char* key_;
};

}  // namespace quillora::platform
