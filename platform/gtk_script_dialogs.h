#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// Shows the page's alert(), confirm(), prompt() and leave-page questions as the
// program's own dialogs over its window, naming the page's host. Once dialogs
// come in a row, each offers to stop the page's dialogs until it loads again;
// after that they are answered as Cancel would answer them, and a page may be
// left. Main thread only.
void show_script_dialogs(WebKitWebView* view);

// The view shows a new page: its dialogs are counted from none again. Main
// thread only.
void count_dialogs_anew(WebKitWebView* view);

}  // namespace quillora::platform
