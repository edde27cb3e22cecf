#pragma once

#include <string_view>

#include "bridge/access_tables.h"
#include "bridge/dispatcher.h"
#include "bridge/page_scripts.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace quillora::platform {

// Registers the "ipc" command scheme on the web context: as a
// secure scheme (so https pages may call it without a mixed-content block) that
// answers cross-origin requests.
void register_command_scheme(WebKitWebContext* context);

// Connects `view` to the command bridge: its requests on the command scheme and on
// the "ipc" message handler go to `dispatcher` with `labels`, and every main-frame
// page of the program's own origin or of an HTTPS server gets the page bridge
// scripts at document start, and the message relay in the program's own script
// world. The dispatcher must outlive the view. Main thread only.
void attach_command_bridge(WebKitWebView* view, Dispatcher& dispatcher, const ViewLabels& labels,
                           const PageScriptSettings& scripts, std::string_view transport_script,
                           std::string_view relay_script);

// A new page has replaced the one whose requests wait for an answer: they are
// dropped. Main thread only.
void forget_parked_requests(WebKitWebView* view);

}  // namespace quillora::platform
