// Test helper: prepares the process like the program does, then overflows the
// main thread's stack (or, given "segv", faults somewhere else).

#include <cstring>

#include "app/startup.h"

namespace {

volatile int g_sink = 0;
volatile bool g_stop = false;

// Stops only when told to, which it never is; the compiler cannot tell.
__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    g_sink = g_sink + frame[0];
    if (g_stop) {
        return 0;
    }
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    quillora::prepare_process();
    if (argc > 1 && std::strcmp(argv[1], "segv") == 0) {
        volatile int* nowhere = reinterpret_cast<volatile int*>(16);
        return *nowhere;
    }
    return recurse(0);
}
