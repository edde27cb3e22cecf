// Engine tests run the program's own shell in this process, on a virtual display.
// Given "--probe <action> ...", the binary instead runs one scripted session and
// prints its result, so that a test can start the program again as a new process.

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <cstring>
#include <iostream>

#include "harness.h"

namespace {

int run_probe(int argc, char** argv) {
    using quillora::testing::Driver;
    const std::string action = argc > 2 ? argv[2] : "";
    std::string output;
    const int code = quillora::testing::run_program([&](Driver& d) {
        d.wait_for_load();
        if (action == "write-storage" && argc > 4) {
            output = d.js("localStorage.setItem(" + std::string(argv[3]) + ", " + argv[4] +
                          "); return localStorage.getItem(" + argv[3] + ");");
        } else if (action == "read-storage" && argc > 3) {
            output = d.js("return localStorage.getItem(" + std::string(argv[3]) + ");");
        }
        d.close_window();
    });
    std::cout << output << std::endl;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) {
        // The home folder comes from the caller, who shares it between runs.
        return run_probe(argc, argv);
    }
    quillora::testing::use_fresh_home();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
