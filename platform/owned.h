#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <gst/gst.h>
#include <webkit/webkit.h>

#include <memory>
#include <utility>

// Ownership of what GLib, GIO, GStreamer and WebKit hand out, the C++ way: an
// `Owned<T>` holds one reference (or the only copy) and gives it back when it
// goes. Every type the program holds is listed once below with the call that
// frees it; a type not listed does not compile, so nothing is freed the wrong way.
namespace quillora::platform {

template <typename T>
struct Release;  // only the specialisations below exist

#define QUILLORA_RELEASE_WITH(Type, free_function)                    \
    template <>                                                       \
    struct Release<Type> {                                            \
        void operator()(Type* p) const noexcept { free_function(p); } \
    }

// GObjects.
QUILLORA_RELEASE_WITH(GObject, g_object_unref);
QUILLORA_RELEASE_WITH(GCancellable, g_object_unref);
QUILLORA_RELEASE_WITH(GDBusConnection, g_object_unref);
QUILLORA_RELEASE_WITH(GInputStream, g_object_unref);
QUILLORA_RELEASE_WITH(GMenu, g_object_unref);
QUILLORA_RELEASE_WITH(GMenuItem, g_object_unref);
QUILLORA_RELEASE_WITH(GSimpleAction, g_object_unref);
QUILLORA_RELEASE_WITH(GTlsCertificate, g_object_unref);
QUILLORA_RELEASE_WITH(JSCValue, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitAuthenticationRequest, g_object_unref);
QUILLORA_RELEASE_WITH(GdkGLContext, g_object_unref);
QUILLORA_RELEASE_WITH(GtkApplication, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitNetworkSession, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitPolicyDecision, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitSettings, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitURISchemeRequest, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitURISchemeResponse, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitUserContentManager, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitWebView, g_object_unref);
QUILLORA_RELEASE_WITH(WebKitWebsitePolicies, g_object_unref);
// Reference-counted and plain GLib values.
QUILLORA_RELEASE_WITH(GByteArray, g_byte_array_unref);
QUILLORA_RELEASE_WITH(GBytes, g_bytes_unref);
QUILLORA_RELEASE_WITH(GChecksum, g_checksum_free);
QUILLORA_RELEASE_WITH(GError, g_error_free);
QUILLORA_RELEASE_WITH(GVariant, g_variant_unref);
QUILLORA_RELEASE_WITH(char, g_free);
QUILLORA_RELEASE_WITH(GstCaps, gst_caps_unref);
QUILLORA_RELEASE_WITH(WebKitUserScript, webkit_user_script_unref);

#undef QUILLORA_RELEASE_WITH

template <typename T>
using Owned = std::unique_ptr<T, Release<T>>;

// Takes over a reference the caller already holds: what a `_new` or `_get_…` call
// documented as "transfer full" returns. Null stays null.
template <typename T>
Owned<T> adopt(T* owned) {
    return Owned<T>(owned);
}

// Adds a reference of our own to a GObject we were only lent.
template <typename T>
Owned<T> hold(T* lent) {
    return Owned<T>(lent != nullptr ? static_cast<T*>(g_object_ref(lent)) : nullptr);
}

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

// A timeout or idle source whose callback works on its owner's data: the owner
// holds it, and removing the owner removes the source, so the callback never
// runs on data that is gone. A source that ends itself (one that fires once, or
// returns G_SOURCE_REMOVE) calls forget() first thing in its callback. Sources
// whose callback owns its data take a destroy notify instead (see post_to_main).
class OwnedSource {
  public:
    OwnedSource() = default;
    OwnedSource(const OwnedSource&) = delete;
    OwnedSource& operator=(const OwnedSource&) = delete;
    ~OwnedSource() { reset(); }

    // Removes the source held, if any, and holds `id` instead.
    void reset(guint id = 0) {
        if (id_ != 0) {
            g_source_remove(id_);
        }
        id_ = id;
    }

    // The source has ended on its own; there is nothing left to remove.
    void forget() { id_ = 0; }

    bool active() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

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
