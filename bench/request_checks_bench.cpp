// How long the bridge's request checks take on the main thread, by body size:
// the ground for parsing bodies up to 64 KiB in place and larger ones on a worker.
//   build/bench/bench/request_checks_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bridge/command_scheme.h"
#include "bridge/post_message.h"

namespace quillora {
namespace {

// A JSON payload of about `bytes` bytes: an array of small objects, as a
// command's list of items would be.
std::string payload_of(std::size_t bytes) {
    std::string text = "[";
    while (text.size() < bytes) {
        if (text.size() > 1) {
            text += ',';
        }
        text += R"({"id":12345,"name":"Episode title","played":false})";
    }
    return text + "]";
}

SchemeRequest scheme_request(std::size_t bytes) {
    SchemeRequest r;
    r.method = "POST";
    r.path = "/plugin%3Awindow%7Cclose";
    r.headers = {{"Content-Type", "application/json"},
                 {"Ipc-Invoke-Key", "0123456789abcdefghij"},
                 {"Origin", "https://nas.example:8920"},
                 {"Ipc-Callback", "1"},
                 {"Ipc-Error", "2"}};
    const std::string body = payload_of(bytes);
    r.body.assign(body.begin(), body.end());
    return r;
}

void SchemeHeaders(benchmark::State& state) {
    const SchemeRequest request = scheme_request(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_scheme_head(request));
    }
}
BENCHMARK(SchemeHeaders);

void SchemeBody(benchmark::State& state) {
    const SchemeRequest request = scheme_request(static_cast<std::size_t>(state.range(0)));
    const SchemeHead head = std::get<SchemeHead>(check_scheme_head(request));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_scheme_body(head, request.body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(SchemeBody)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void PostMessage(benchmark::State& state) {
    const std::string body = R"({"cmd":"plugin:window|close","callback":1,"error":2,"payload":)" +
                             payload_of(static_cast<std::size_t>(state.range(0))) +
                             R"(,"__INVOKE_KEY__":"0123456789abcdefghij"})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_post_message(body, "https://nas.example:8920/web/"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(PostMessage)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillora

BENCHMARK_MAIN();
