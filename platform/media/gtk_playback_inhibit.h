#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Keeps the desktop from blanking the screen while a video of the view's page
// plays, and from suspending the machine while it plays anything, through the
// desktop's inhibit portal (or, without one, the screen saver's own interface,
// which can only keep the screen on). Released when playback pauses or ends, and
// when the view goes. Main thread only.
void inhibit_idle_during_playback(WebKitWebView* view);

// A new page has replaced the last: nothing of that page's video plays any more.
// Main thread only.
void forget_the_last_pages_video(WebKitWebView* view);

}  // namespace quillora::platform
