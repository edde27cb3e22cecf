// A user who opens one film after another starts a player many times a day:
// every start must move, with a sound server in the session and without one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "harness.h"
#include "https_server.h"
#include "media_server.h"

namespace quillora::testing {
namespace {

using nlohmann::json;

// Sets an environment variable for the web processes started meanwhile, and
// puts back what it was.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) {
            old_ = was;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

void start_fifty_times(Driver& d) {
    HttpsServer& server = media_server(d);
    bool typed = false;
    for (const std::string mode : {"new", "same"}) {
        SCOPED_TRACE(mode);
        const std::string page = "/test/starts.html?mode=" + mode;
        ASSERT_TRUE(open_in_turn(d, server, page, typed));
        json report;
        EXPECT_TRUE(d.wait_until(
            [&] {
                report = json::parse(d.js("return report;", 2), nullptr, false);
                return report.is_object() && report.value("done", false);
            },
            200))
            << report.dump();
        std::cout << mode << ": " << report.value("started", 0) << " of 50 started" << std::endl;
        EXPECT_EQ(report.value("started", 0), 50) << report.dump();
    }
}

TEST(Media, AFilmStartedFiftyTimesInARowMovesEveryTime) {
    EXPECT_EQ(run_program([&](Driver& d) {
                  ASSERT_TRUE(d.wait_for_load());
                  start_fifty_times(d);
              }),
              0);
}

TEST(Media, AFilmStartedFiftyTimesInARowMovesEveryTimeWithoutASoundServer) {
    // The web processes find no sound server where the session's would be.
    const ScopedEnv no_sound("PULSE_SERVER", "unix:/nonexistent/quillora-no-sound");
    EXPECT_EQ(run_program([&](Driver& d) {
                  ASSERT_TRUE(d.wait_for_load());
                  start_fifty_times(d);
              }),
              0);
}

}  // namespace
}  // namespace quillora::testing
