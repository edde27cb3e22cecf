#pragma once

namespace quillora::platform {

// Looks, off the main thread, for decoders of the formats media servers serve
// most; when some are missing, writes once to standard error which packages to
// install. Never delays start-up.
void check_media_decoders_later();

}  // namespace quillora::platform
