#pragma once

#include <string_view>

namespace quillora {

// What becomes of a link or navigation of the top page to `target`.
enum class OutsideLink {
    Show,           // a web address, or one of the program's own: the engine shows it
    KeepPage,       // the engine cannot show it: the page stays as it is
    OpenOnDesktop,  // the desktop's handler for it opens it (mail, a call, a message)
    AskFirst,       // the same, once the user says yes: it starts a program
};

// The engine shows web addresses only; a navigation to any other scheme used to
// replace the server's page with the failure page, and the user's place in it
// was lost. Only the user's own click on a link of the top page goes to the
// desktop: `mailto:` and the like at once, any other scheme (`magnet:`, `steam:`,
// a made-up one: each starts a program of its own) once the user says so, and
// `file:` never.
OutsideLink outside_link(std::string_view target, bool users_click);

}  // namespace quillora
