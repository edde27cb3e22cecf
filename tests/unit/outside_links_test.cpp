/*
 * Checks where a link target leads, given its scheme and whether the user clicked. Web, local and
 * relative targets are shown with or without a click; other schemes go to the desktop or to a
 * question only after one.
 */
#include "app/outside_links.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(OutsideLinks, OnlyTheUsersClickLeavesThePageAndProgramsAreAskedFor) {
    struct Case {
        const char* target;
        bool click;
        OutsideLink expected;
    };
    // Mixed-case rows show that the scheme is matched without regard to case, as a URL scheme has
    // none. After a click, mailto and tel open directly and unfamiliar schemes ask first, but file
    // and javascript keep the page even then.
    for (const Case& c : {
             Case{"https://nas.lan:8920/web/", true, OutsideLink::Show},
             Case{"HTTP://nas.lan/", false, OutsideLink::Show},
             Case{"quillora://localhost/index.html", false, OutsideLink::Show},
             Case{"about:blank", false, OutsideLink::Show},
             Case{"blob:https://nas.lan/1f2e", false, OutsideLink::Show},
             Case{"/relative/path", false, OutsideLink::Show},
             Case{"mailto:admin@nas.lan", true, OutsideLink::OpenOnDesktop},
             Case{"MailTo:admin@nas.lan", true, OutsideLink::OpenOnDesktop},
             Case{"tel:+4930123", true, OutsideLink::OpenOnDesktop},
             Case{"magnet:?xt=urn:btih:abc", true, OutsideLink::AskFirst},
             Case{"steam://run/10", true, OutsideLink::AskFirst},
             Case{"x-made-up+scheme:thing", true, OutsideLink::AskFirst},
             // Sent by script: the page just stays.
             Case{"mailto:admin@nas.lan", false, OutsideLink::KeepPage},
             Case{"magnet:?xt=urn:btih:abc", false, OutsideLink::KeepPage},
             Case{"ftp://nas.lan/", false, OutsideLink::KeepPage},
             // Never to the desktop, whoever asks.
             Case{"file:///etc/passwd", true, OutsideLink::KeepPage},
             Case{"FILE:///home/", true, OutsideLink::KeepPage},
             Case{"javascript:alert(1)", true, OutsideLink::KeepPage},
         }) {
        EXPECT_EQ(outside_link(c.target, c.click), c.expected) << c.target << " " << c.click;
    }
}

}  // namespace
}  // namespace quillora
