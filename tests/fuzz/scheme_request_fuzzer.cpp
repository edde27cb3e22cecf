// Feeds arbitrary requests to the command scheme's checks and on to the
// dispatcher, in the program's order: headers, then the key, then the body. Input: a method
// selector byte, then "path\n", then header lines "name:value\n" up to an empty line, then the
// body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/command_scheme.h"
#include "fuzz_dispatcher.h"

using namespace quillora;

namespace {

constexpr std::string_view kMethods[] = {"POST", "OPTIONS", "GET", "PUT", "post", ""};

std::string_view next_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    SchemeRequest request;
    request.method = kMethods[data[0] % std::size(kMethods)];
    request.view_alive = (data[0] & 0x80) == 0;
    request.path = next_line(rest);
    while (!rest.empty()) {
        const std::string_view line = next_line(rest);
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        request.headers.emplace_back(line.substr(0, colon),
                                     colon == std::string_view::npos ? "" : line.substr(colon + 1));
    }
    request.body.assign(rest.begin(), rest.end());

    // The one-call form must agree with the staged one the program uses.
    const SchemeOutcome whole = check_scheme_request(request);
    HeadOutcome head = check_scheme_head(request);
    if (std::holds_alternative<HttpResponse>(head)) {
        if (!std::holds_alternative<HttpResponse>(whole)) {
            __builtin_trap();
        }
        return 0;
    }
    SchemeHead& checked = std::get<SchemeHead>(head);
    if (!fuzz_dispatcher().accepts_key(checked.request.invoke_key)) {
        return 0;
    }
    SchemeOutcome outcome = read_scheme_body(std::move(checked), request.body);
    if (outcome.index() != whole.index()) {
        __builtin_trap();
    }
    if (auto* bridge = std::get_if<BridgeRequest>(&outcome)) {
        int answers = 0;
        Responder responder([&](Answer answer) {
            ++answers;
            (void)scheme_response(answer);
        });
        check_answered_once(fuzz_dispatcher().dispatch(*bridge, {"main", "main"}, responder),
                            answers);
    }
    return 0;
}
