// Round trip of a refused command through the page bridge: request function →
// native refusal → promise rejected, timed in the page, 1,000 times in a row on
// each channel. Prints the median and the 90th percentile. Run it by hand on a
// display (or under tools/with-virtual-display.sh); it is not a test.

#include <webkit/webkit.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "../tests/engine/harness.h"

using quillora::testing::Driver;

namespace {

// The page clock is coarse (whole milliseconds here), so requests are timed in
// runs of ten: 100 runs, each run's time divided by ten gives one sample per
// request of it, and the median and 90th percentile are taken over those 1,000.
constexpr const char* kMeasure =
    "const internals = window.__QUILLORA_INTERNALS__;"
    "await internals.invoke('plugin:window|close').catch(() => {});"  // warm-up, and the switch
    "const times = [];"
    "for (let run = 0; run < 100; run++) {"
    "  const start = performance.now();"
    "  for (let i = 0; i < 10; i++) {"
    "    await internals.invoke('plugin:window|close').catch(() => {});"
    "  }"
    "  const each = (performance.now() - start) / 10;"
    "  for (let i = 0; i < 10; i++) times.push(each);"
    "}"
    "times.sort((a, b) => a - b);"
    "return [times[499], times[899]];";

void report(const char* channel, const std::string& result) {
    const auto times = nlohmann::json::parse(result, nullptr, false);
    if (!times.is_array() || times.size() != 2) {
        std::printf("%-16s failed: %s\n", channel, result.c_str());
        return;
    }
    std::printf("%-16s median %.3f ms   p90 %.3f ms   (1000 requests)\n", channel,
                times[0].get<double>(), times[1].get<double>());
}

}  // namespace

int main() {
    quillora::testing::use_fresh_home();
    return quillora::testing::run_program([](Driver& d) {
        d.wait_for_load();
        report("command scheme", d.js(kMeasure, 120));
        // A page that may fetch nothing: its first request fails on the scheme and
        // every later one goes over the message handler.
        d.load_html("<meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\">",
                    "quillora://localhost/post-message");
        report("post-message", d.js(kMeasure, 120));
        d.close_window();
    });
}
