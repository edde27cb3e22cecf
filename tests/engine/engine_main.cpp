// Engine tests run the program's own shell in this process, on a virtual display.
// Given "--probe <action> ...", the binary instead runs one scripted session and
// prints its result, so that a test can start the program again as a new process.

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "harness.h"
#include "platform/gl_renderer.h"
#include "platform/tls_versions.h"

namespace {

// --probe <script> [<address> [<then>]]: runs the script in the page once it
// has loaded, then, when an address is given, waits until the view has set off
// for it; with a third script, waits for that page to load and gives what that
// script returns instead.
int run_probe(int argc, char** argv) {
    using quillora::testing::Driver;
    const std::string script = argc > 2 ? argv[2] : "";
    const std::string address = argc > 3 ? argv[3] : "";
    const std::string then = argc > 4 ? argv[4] : "";
    std::string output;
    const int code = quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        output = d.js(script);
        if (!address.empty() && !d.wait_until([&] {
                const char* uri = webkit_web_view_get_uri(d.view());
                return uri != nullptr && address == uri;
            })) {
            output = "error: never left for " + address;
        } else if (!then.empty()) {
            // A load the program itself starts again (a trusted certificate) ends
            // twice; give the second time to begin.
            d.wait_for_load();
            d.pump(1);
            d.wait_for_load();
            output = d.js(then);
        }
        d.close_window();
    });
    std::cout << output << std::endl;
    return code;
}

// --probe-connect <address>: types the address into the connect page with real
// key presses, presses Return, and closes the window once the view has set off
// for it (or after 10 s); prints "sent" or what went wrong.
int run_connect_probe(char** argv) {
    using quillora::testing::Driver;
    const std::string address = argv[2];
    std::string output = "sent";
    const int code = quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        if (!d.connect_by_typing(address)) {
            output = "error: could not type the address";
        } else if (!d.wait_until(
                       [&] {
                           const char* uri = webkit_web_view_get_uri(d.view());
                           return uri != nullptr && address == uri;
                       },
                       10)) {
            output = "error: never left for " + address;
        }
        d.close_window();
    });
    std::cout << output << std::endl;
    return code;
}

// --probe-kill <script> <seconds>: runs the script in the page once it has
// loaded, lets the program run on for that long, then ends it with SIGKILL, as a
// crash or a power cut would.
int run_killed_probe(char** argv) {
    using quillora::testing::Driver;
    const std::string script = argv[2];
    const double seconds = std::stod(argv[3]);
    quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        std::cout << d.js(script) << std::endl;
        d.pump(seconds);
        kill(getpid(), SIGKILL);
    });
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program's own main does, before any thread starts.
    quillora::platform::draw_on_the_cpu_without_gpu();
    quillora::platform::refuse_tls_before_1_2();
    if (argc > 3 && std::strcmp(argv[1], "--probe-kill") == 0) {
        return run_killed_probe(argv);
    }
    if (argc > 2 && std::strcmp(argv[1], "--probe-connect") == 0) {
        return run_connect_probe(argv);
    }
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) {
        // The home folder comes from the caller, who shares it between runs.
        return run_probe(argc, argv);
    }
    const std::string home = quillora::testing::use_fresh_home();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
