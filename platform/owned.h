#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <gst/gst.h>
#include <webkit/webkit.h>

#include <memory>
#include <utility>

#include "platform/glib_state.h"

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

}  // namespace quillora::platform
