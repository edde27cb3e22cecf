#include "app/process_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillora {
namespace {

// The program (10) starts the network process directly and each page's web
// process inside a sandbox helper; a web process of another program (40) and
// one whose sandbox helper outlived the program (under init) are not its own.
TEST(ProcessTree, FindsThePageProcessesBelowTheProgramOnly) {
    const std::vector<ProcessEntry> table = {
        {1, 0, "systemd"},
        {10, 1, "quillora"},
        {11, 10, "WebKitNetworkPr"},
        {12, 10, "bwrap"},
        {13, 12, "bwrap"},
        {14, 13, "WebKitWebProces"},
        {15, 10, "bwrap"},
        {16, 15, "WebKitWebProces"},
        {40, 1, "other-browser"},
        {41, 40, "WebKitWebProces"},
        {50, 1, "bwrap"},
        {51, 50, "WebKitWebProces"},
    };
    EXPECT_EQ(processes_below(10, table), (std::vector<int>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(page_processes_below(10, table), (std::vector<int>{14, 16}));
    EXPECT_EQ(page_processes_below(40, table), (std::vector<int>{41}));
    EXPECT_TRUE(page_processes_below(11, table).empty());
    EXPECT_TRUE(page_processes_below(99, table).empty());
}

}  // namespace
}  // namespace quillora
