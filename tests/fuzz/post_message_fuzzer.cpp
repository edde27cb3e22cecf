// Feeds arbitrary message bodies to the post-message parser and on to the
// dispatcher, and renders the scripts that would answer the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "access/post_message.h"
#include "fuzz_dispatcher.h"

using namespace quillora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_post_message(body);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        (void)console_error_script(*error);
        return 0;
    }
    BridgeRequest& request = std::get<PostMessage>(parsed).request;
    for (const char* url : {"quillora://localhost/", "https://nas.example:8920/"}) {
        request.url = url;
        int answers = 0;
        Responder responder([&](Answer answer) {
            ++answers;
            (void)answer_script(answer.ok ? request.callback : request.error, answer);
        });
        check_answered_once(fuzz_dispatcher().dispatch(request, {"main", "main"}, responder),
                            answers);
    }
    return 0;
}
