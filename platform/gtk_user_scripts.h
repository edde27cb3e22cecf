#pragma once

#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quillora::platform {

enum class ScriptFrames { Top, All };
enum class ScriptStart { DocumentStart, DocumentEnd };

// Adds `source` to every page the manager's views load from now on: in the
// page's own world when `world` is null (the only world where the page's objects
// are reachable), otherwise in that script world of the program's own, which the
// page cannot see. Main thread only.
void add_user_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                     ScriptFrames frames = ScriptFrames::Top,
                     ScriptStart start = ScriptStart::DocumentStart);

}  // namespace quillora::platform
