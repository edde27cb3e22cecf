// Built into every executable of a sanitizer build: the defaults the sanitizer
// runtime asks for when the process starts. An option given in the environment
// still wins.

extern "C" {

// Full stacks (slow unwinding through the system's libraries, which keep no frame
// pointers) let the leak suppressions name the engine's and the toolkit's own
// allocations by function, and show where a leak of ours was made.
//
// The runtime's watch on __tls_get_addr stays off. It guesses the bounds of a
// library's thread-local block from two words before the block, a layout glibc
// stopped using in 2.25; a block that lands 16 bytes past a page boundary then
// gets bounds read from unrelated memory, and the leak checker crashes at exit
// scanning them ("Tracer caught signal 11"), now and then, in the processes
// whose GStreamer threads use many such blocks. Without the watch the blocks are
// still scanned: they are heap blocks reachable from each thread's own TLS.
const char* __asan_default_options() {
    return "detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16:"
           "intercept_tls_get_addr=0";
}

// Libraries stay loaded until the process ends. OpenGL's driver, which the
// toolkit loads and unloads again at exit, keeps what it allocated at start-up
// in its own globals; once it is unloaded nothing points at that memory, and the
// leak checker reports it, from an "unknown module" that no suppression can
// name. The program itself unloads no library.
int dlclose(void* /*handle*/) {
    return 0;
}

const char* __lsan_default_options() {
    return "suppressions=" QUILLORA_LEAK_SUPPRESSIONS ":print_suppressions=0";
}

}  // extern "C"
