#pragma once

namespace quillora::platform {

// Called when a page has loaded: the first time, some seconds later, looks off
// the main thread for decoders of the formats media servers serve most and,
// when some are missing, writes once to standard error which packages to
// install. Never delays start-up. Main thread only.
void check_media_decoders_after_first_load();

}  // namespace quillora::platform
