// The engine's faults that stop web players (tests/media/repro), each put right by
// a correction of the program's, in its own window; and what the corrections
// leave alone.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/script_text.h"
#include "harness.h"
#include "https_server.h"
#include "media_server.h"
#include "window_manager.h"
#include "x_capture.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// Four faults of the engine that stop web players, each reduced to a page
// (tests/media/repro), come out right in the program's window: a track without a
// source fails to load as it should (and keeps no source) and the film plays; a
// media segment appended after abort() is kept; twenty starts that seek the
// moment their first segments are in all end their seek (a start that then stands
// still is another fault, printed); a film paused and played again 24 times plays
// on every time. Tracks that never needed the correction load, or fail, as before.
TEST(Media, EngineFaultsThatStopWebPlayersArePutRight) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        struct Page {
            const char* name;
            double seconds;
        };
        for (const Page page :
             {Page{"track-without-src.html", 20}, Page{"abort-forgets-init.html", 20},
              Page{"seek-while-starting.html?rounds=20", 200},
              Page{"pause-and-play.html?plays=24", 90}}) {
            SCOPED_TRACE(page.name);
            d.load(server.origin() + "/test/repro/" + page.name);
            json result;
            EXPECT_TRUE(d.wait_until(
                [&] {
                    result = json::parse(d.js("return window.result || null;", 2), nullptr, false);
                    return result.is_object() && result.value("done", false);
                },
                page.seconds));
            EXPECT_TRUE(result.value("right", false)) << result.dump();
            if (result.contains("srcAttribute")) {
                EXPECT_TRUE(result["srcAttribute"].is_null()) << result.dump();
            }
            if (result.contains("stalled") && !result["stalled"].empty()) {
                std::cout << page.name << " stood still after its seek: " << result["stalled"]
                          << std::endl;
            }
        }
        // Tracks that were never stuck (tests/media/tracks.html): one with a source
        // loads its cue as before; one without a source, off at first, fails once
        // it is turned on.
        d.load(server.origin() + "/test/tracks.html");
        json state;
        EXPECT_TRUE(d.wait_until([&] {
            state = json::parse(d.js("return state();", 2), nullptr, false);
            return state.is_object() && state["withSource"] == 2 && state["later"] == 3;
        })) << state.dump();
        EXPECT_EQ(state["cues"], 1) << state.dump();
        EXPECT_EQ(state["events"]["withSource"], json::array({"load"})) << state.dump();
        EXPECT_EQ(state["events"]["later"], json::array({"error"})) << state.dump();
        EXPECT_TRUE(state["laterSrc"].is_null()) << state.dump();
    });
    EXPECT_EQ(code, 0);
}

// The engine can leave a sound stuck at a seek's target with all of it buffered,
// or a seek that never ends (rarely, and only the engine knows when); the program
// then pauses and plays it again, or seeks to the same target again. Media
// elements made to look that way, and ones that only look close to it
// (tests/media/stuck.html), show which it nudges: by the "play" event the nudge
// causes, and by the seeks it asks for.
TEST(Media, MediaStuckAfterASeekIsNudgedAndNoOtherIs) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        d.load(server.origin() + "/test/stuck.html");
        ASSERT_TRUE(d.wait_until([&] { return d.js("return window.ready;", 2) == "true"; }));
        d.pump(6);
        const json plays = json::parse(d.js("return plays;"));
        const std::map<std::string, int> expected = {
            {"stuck in the document", 1},
            {"stuck, made with new Audio()", 1},
            {"waiting for the network", 0},
            {"playing the page's own stream", 0},
            {"paused", 0},
            {"moving on", 0},
            {"with enough data", 0},
        };
        for (const auto& [name, count] : expected) {
            EXPECT_EQ(plays.value(name, -1), count) << name;
        }
        const json seeks = json::parse(d.js("return seeks;"));
        const std::map<std::string, json> asked = {
            {"seek that never ends", json::array({8})},
            {"seek that never ends, paused", json::array({8})},
            {"seek that ends", json::array()},
            {"seek waiting for the network", json::array()},
            {"seek replaced by another", json::array()},
        };
        for (const auto& [name, wanted] : asked) {
            EXPECT_EQ(seeks.value(name, json()), wanted) << name;
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
