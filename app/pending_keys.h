#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The keys a quit waits for: those the view passed on to the page shown now and
// the page has not handled yet, so that an address typed and sent with Return just
// before the quit is saved. The view counts the keys it passes on; the page, in a
// script world of the program's own, counts those it has handled.

// Longer than a page that handles keys at all takes; a page that hangs does not
// hold the quit up for longer.
inline constexpr unsigned kPendingKeysLimitMs = 1000;

// Modifier keys (by their X keysym, which GDK's key values are) count on neither
// side: the Ctrl of the Ctrl+Q that quits reaches the page too, and is no typing
// to wait for.
bool is_modifier_keysym(unsigned keysym);

// The page's counting script, told the names the page gives those same keys.
std::string render_pending_keys_script(std::string_view script_template);

// The view's count.
class PendingKeys {
  public:
    // A key press or release the view passed on towards the page.
    void passed_on(unsigned keysym);
    // A new document: its count starts from zero, as the page's does.
    void new_page();
    // How many keys the page is to have handled before a quit goes ahead; 0 when
    // nothing was typed into this page, and a quit need not wait.
    double count() const { return count_; }

  private:
    double count_ = 0;
};

}  // namespace quillora
