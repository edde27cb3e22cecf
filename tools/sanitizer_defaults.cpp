// Built into every executable of a sanitizer build: the defaults the sanitizer
// runtime asks for when the process starts. An option given in the environment
// still wins.

extern "C" {

// Full stacks (slow unwinding through the system's libraries, which keep no frame
// pointers) let the leak suppressions name the engine's and the toolkit's own
// allocations by function, and show where a leak of ours was made.
const char* __asan_default_options() {
    return "detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=16";
}

const char* __lsan_default_options() {
    return "suppressions=" QUILLORA_LEAK_SUPPRESSIONS ":print_suppressions=0";
}

}  // extern "C"
