/*
 * Checks the list of scripts injected into a page: what each installs, the order inside the main
 * bridge script, and where the transport key may appear. render_transport_script places the key in
 * the transport, and page_bridge_scripts embeds that text in the fourth script. Searches for
 * telltale fragments stand in for running the scripts.
 */
#include "bridge/page_scripts.h"

#include <gtest/gtest.h>

#include "bridge/transport_script.h"

namespace quillora {
namespace {

// Uses EXPECT because the fatal ASSERT forms work only in functions returning void. A miss is
// reported here and returns npos, the largest value.
std::size_t position(const std::string& text, std::string_view what) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at;
}

TEST(PageScripts, RunInTheirOrderWithTheRunsTransport) {
    const std::string key = "0123456789abcdefghij";
    const std::string transport = render_transport_script(key);
    const auto scripts = page_bridge_scripts({"main", "main", false}, transport);
    ASSERT_EQ(scripts.size(), 8u);
    // Each script by what it installs.
    EXPECT_NE(scripts[0].find("__QUILLORA_POST_MESSAGE__"), std::string::npos);
    EXPECT_NE(scripts[1].find("isQuillora"), std::string::npos);
    EXPECT_NE(scripts[2].find("label: \"main\""), std::string::npos);
    // The placeholder must be gone, not merely accompanied by the label.
    EXPECT_EQ(scripts[2].find("__QUILLORA_WINDOW_LABEL__"), std::string::npos);
    EXPECT_NE(scripts[4].find("sep: '/'"), std::string::npos);
    EXPECT_NE(scripts[5].find("unregisterListener"), std::string::npos);
    EXPECT_NE(scripts[6].find("data-quillora-drag-region"), std::string::npos);
    EXPECT_NE(scripts[7].find("plugin:webview|print"), std::string::npos);

    // The bridge proper: pattern, transport, core, events; no freeze unless asked.
    const std::string& bridge = scripts[3];
    EXPECT_EQ(bridge.find("Object.freeze(Object.prototype)"), std::string::npos);
    const std::size_t pattern = position(bridge, "'brownfield'");
    const std::size_t carried = position(bridge, transport);
    const std::size_t core = position(bridge, "function transformCallback");
    const std::size_t events = position(bridge, "__QUILLORA_EMIT_EVENT__");
    EXPECT_LT(pattern, carried);
    EXPECT_LT(carried, core);
    EXPECT_LT(core, events);
    // The key is in the bridge once, inside the transport, and nowhere else.
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const std::size_t at = scripts[i].find(key);
        if (i == 3) {
            EXPECT_NE(at, std::string::npos);
            // Searching on from at + 1 finds a second copy, which would mean the key had spread
            // beyond its one place.
            EXPECT_EQ(scripts[i].find(key, at + 1), std::string::npos);
        } else {
            EXPECT_EQ(at, std::string::npos) << i;
        }
    }

    const auto frozen = page_bridge_scripts({"w\"in", "v</script>", true}, transport);
    // The third setting asks for the freeze, which must come before the rest of the bridge.
    EXPECT_LT(position(frozen[3], "Object.freeze(Object.prototype);"),
              position(frozen[3], "'brownfield'"));
    // A quote in the label must be escaped in the script: w"in is written as "w\"in", so it cannot
    // end the string early.
    EXPECT_NE(frozen[2].find("\"w\\\"in\""), std::string::npos);
}

}  // namespace
}  // namespace quillora
