// Feeds arbitrary message bodies through the post-message checks and on to the
// dispatcher, and renders the scripts that would answer the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/post_message.h"
#include "fuzz_dispatcher.h"

using namespace quillora;

// Runs one body against two page addresses. A broken rule traps, which the fuzzer reports as a
// crash along with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const char* url : {"quillora://localhost/", "https://nas.example:8920/"}) {
        MessageOutcome outcome = check_post_message(body, url);
        if (const auto* error = std::get_if<ConsoleError>(&outcome)) {
            (void)console_error_script(error->text);
            // Ends the whole input, so the second address is tried only if the first produced a
            // request.
            return 0;
        }
        auto* request = std::get_if<BridgeRequest>(&outcome);
        if (request == nullptr) {
            return 0;
        }
        // An accepted request must carry the address it was checked against.
        if (request->url != url) {
            __builtin_trap();
        }
        int answers = 0;
        Responder responder([&](Answer answer) {
            // Counts calls, then renders the success or error callback's script to exercise that
            // code too.
            ++answers;
            (void)answer_script(answer.ok ? request->callback : request->error, answer);
        });
        check_answered_once(fuzz_dispatcher().dispatch(*request, {"main", "main"}, responder),
                            answers);
    }
    return 0;
}
