#pragma once

#include <vector>

#include "app/process_tree.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quillora::platform {

// The processes running now, as /proc lists them.
std::vector<ProcessEntry> read_process_table();

// Asks the engine to end the page's web process, as its window goes: a page
// stuck in a script never notices the program has gone, and would spin on.
void end_page_process(WebKitWebView* view);

// Kills the page processes still running under this process, once the windows
// are gone: those the engine's own ending missed.
void kill_page_processes_left();

}  // namespace quillora::platform
