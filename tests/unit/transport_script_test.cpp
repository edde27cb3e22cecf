/*
 * Checks the scripts rendered for the page and for the message relay: the invoke key appears
 * exactly once and no placeholder survives. Most checks search the finished text, with a fresh key
 * per test; one renders a tiny template instead, so that the whole output can be compared.
 */
#include "bridge/transport_script.h"

#include <gtest/gtest.h>

#include <string>

#include "app/invoke_key.h"
#include "bridge/bridge_request.h"

namespace quillora {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(TransportScript, HoldsTheKeyOnceAsAJsonStringAndNoPlaceholder) {
    const std::string key = new_invoke_key();
    const std::string script = render_transport_script(key);
    EXPECT_EQ(count(script, key), 1u);
    // Together with the count above, this proves that the key's single occurrence is the quoted
    // one.
    EXPECT_EQ(count(script, "\"" + key + "\""), 1u);
    for (auto placeholder : {kPrepareMessagePlaceholder, kPlatformPlaceholder,
                             kChannelFetchPlaceholder, kInvokeKeyPlaceholder}) {
        EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(script.find("\"plugin:__CHANNEL__|fetch\""), std::string::npos);
    EXPECT_NE(script.find("\"linux\""), std::string::npos);
    EXPECT_NE(script.find("function prepareMessage"), std::string::npos);
}

TEST(TransportScript, ReplacesEveryOccurrenceInOrder) {
    // The message function is inserted first, so placeholders inside it are
    // rendered like the template's own.
    const std::string rendered = render_transport_template(
        "A __QUILLORA_PREPARE_MESSAGE_FN__ B __QUILLORA_PLATFORM__ __QUILLORA_INVOKE_KEY__ "
        "__QUILLORA_CHANNEL_FETCH_COMMAND__ __QUILLORA_INVOKE_KEY__",
        "fn(__QUILLORA_PLATFORM__)", "linux", "k/ey");
    // The function text goes in bare, while platform, key and command become quoted strings. The
    // platform inside fn(...) is filled in as well, and the slash in "k/ey" stays unescaped.
    EXPECT_EQ(rendered,
              "A fn(\"linux\") B \"linux\" \"k/ey\" \"plugin:__CHANNEL__|fetch\" \"k/ey\"");
}

TEST(TransportScript, TheRelayHoldsTheKeyOnceAndNoPlaceholder) {
    const std::string key = new_invoke_key();
    const std::string relay = render_message_relay_script(key);
    EXPECT_EQ(count(relay, key), 1u);
    for (auto placeholder :
         {kInvokeKeyPlaceholder, kMaxMessageLengthPlaceholder, kRelayEventPlaceholder}) {
        EXPECT_EQ(relay.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(relay.find(std::to_string(kMaxBridgeBodyBytes)), std::string::npos);
    EXPECT_NE(relay.find("\"quillora-bridge-message\""), std::string::npos);
    EXPECT_NE(relay.find("messageHandlers[\"ipc\"]"), std::string::npos);
    // Searching for the shared prefix also catches a placeholder that the list above does not
    // name.
    EXPECT_EQ(relay.find("__QUILLORA_"), std::string::npos);
    // The page's transport never carries the relay's event name with the key.
    EXPECT_EQ(count(render_transport_script(key), "quillora-bridge-message"), 0u);
}

}  // namespace
}  // namespace quillora
