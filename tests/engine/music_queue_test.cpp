// A music queue from the server's web player: three tracks loaded up front, each
// started from the last one's end, by the page's own <audio> elements or by
// howler.js (npm's) in its HTML5 Audio mode. What counts is what reaches the speakers: each
// track heard from its start, and no silence between them longer than a
// browser's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "https_server.h"
#include "media_server.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

constexpr int kRate = 8000;          // of the recording
constexpr std::size_t kWindow = 80;  // samples: 10 ms

struct Heard {
    double sound = 0;        // seconds with sound, from the first to the last
    double longest_gap = 0;  // the longest silence between them
};

// The tracks are tones at a quarter of full scale; silence is a hundredth.
Heard listen(const std::vector<std::int16_t>& samples) {
    std::vector<bool> loud;
    for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
        double sum = 0;
        for (std::size_t i = at; i < at + kWindow; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        loud.push_back(std::sqrt(sum / kWindow) / 32768.0 > 0.01);
    }
    Heard heard;
    const auto first = std::find(loud.begin(), loud.end(), true);
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    std::size_t gap = 0;
    for (auto window = first; window < last; ++window) {
        if (*window) {
            heard.sound += static_cast<double>(kWindow) / kRate;
            gap = 0;
        } else {
            ++gap;
            heard.longest_gap =
                std::max(heard.longest_gap, static_cast<double>(gap * kWindow) / kRate);
        }
    }
    return heard;
}

TEST(Media, AMusicQueuePlaysEachTrackWholeWithoutSilenceBetween) {
    const int code = run_program([&](Driver& d) {
        ASSERT_TRUE(d.wait_for_load());
        HttpsServer& server = media_server(d);
        bool typed = false;
        for (const std::string mode : {"elements", "one", "howler"}) {
            SCOPED_TRACE(mode);
            const std::string page = "/test/queue.html?mode=" + mode;
            ASSERT_TRUE(open_in_turn(d, server, page, typed));
            ASSERT_TRUE(d.wait_until([&] {
                return d.js("return report.mode === '" + mode + "' && queueReady();", 2) == "true";
            }));
            // A listener presses play a while after the queue is in.
            d.pump(2);
            const std::vector<std::int16_t> samples =
                record_speakers(d, 15, [&] { d.js("startQueue();", 2); });
            ASSERT_FALSE(samples.empty());
            const Heard heard = listen(samples);
            const std::string report = d.js("return report;");
            std::cout << mode << ": " << heard.sound << " s heard, longest silence "
                      << heard.longest_gap << " s" << std::endl;
            // Three four-second tracks, each heard whole.
            EXPECT_GT(heard.sound, 11.5) << report;
            EXPECT_LT(heard.longest_gap, 0.15) << report;
            EXPECT_TRUE(json::parse(report, nullptr, false).value("error", json()).is_null())
                << report;
        }
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
