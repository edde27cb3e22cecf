#include "app/startup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/fatal.h"

namespace quillora {

namespace {

std::string os_error(int error) {
    return std::strerror(error);
}

// The kernel keeps this many pages free below a growing stack; an overflow faults
// anywhere in that gap, before it reaches our guard page.
constexpr std::uintptr_t kKernelStackGapPages = 256;

std::uintptr_t g_guard_low = 0;
std::uintptr_t g_guard_high = 0;

void write_all(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void on_fault(int signal_number, siginfo_t* info, void* /*context*/) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= g_guard_low && address < g_guard_high) {
        write_all("fatal error in thread 'main': stack overflow\n");
        std::abort();
    }
    // Not ours: let the fault happen again with the default outcome.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal_number, &dfl, nullptr);
}

void install_fault_handler(int signal_number) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) {
        return;
    }
    const bool has_handler = (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL;
    if (has_handler) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// The handler needs a stack of its own: the overflowing one has no room left.
void install_alternate_signal_stack(std::size_t page) {
    const std::size_t size = std::max<std::size_t>(SIGSTKSZ, std::size_t{64} * 1024) + page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;  // without it an overflow still ends the process, just unreported
    }
    stack_t alternate{};
    alternate.ss_sp = memory;
    alternate.ss_size = size;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(memory, size);
    }
}

}  // namespace

void repair_standard_descriptors() {
    int opened = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int got = opened >= 0 ? dup(opened) : open("/dev/null", O_RDWR);
        if (got == -1) {
            std::abort();
        }
        if (got != fd) {
            // Cannot happen while every lower descriptor is open, but stay exact.
            if (dup2(got, fd) == -1) {
                std::abort();
            }
            close(got);
        }
        opened = fd;
    }
}

void ignore_broken_pipes() {
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        fatal("assertion failed: signal(SIGPIPE, SIG_IGN) != SIG_ERR");
    }
}

void install_main_stack_guard() {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void* stack_addr = nullptr;
    std::size_t stack_size = 0;
    pthread_attr_getstack(&attr, &stack_addr, &stack_size);
    pthread_attr_destroy(&attr);

    const std::uintptr_t low =
        (reinterpret_cast<std::uintptr_t>(stack_addr) + page - 1) & ~(page - 1);
    // The guard goes at an address of our choosing, below the stack's usable end.
    void* want = reinterpret_cast<void*>(low);  // NOLINT(performance-no-int-to-ptr)
    void* got = mmap(want, page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) {
        fatal("failed to allocate a guard page: " + os_error(errno));
    }
    if (got != want) {
        // A kernel that predates MAP_FIXED_NOREPLACE placed it elsewhere.
        munmap(got, page);
        fatal("failed to allocate a guard page: " + os_error(EEXIST));
    }
    if (mprotect(got, page, PROT_NONE) != 0) {
        fatal("failed to protect the guard page: " + os_error(errno));
    }
    g_guard_low = low;
    g_guard_high = low + page + kKernelStackGapPages * page;

    install_alternate_signal_stack(page);
    install_fault_handler(SIGSEGV);
    install_fault_handler(SIGBUS);
}

void prepare_process() {
    repair_standard_descriptors();
    ignore_broken_pipes();
    install_main_stack_guard();
    // Reports name this thread "main". The kernel-level name stays the program's
    // own: on Linux the main thread's name is what ps, top and killall show.
    set_report_thread_name("main");
}

namespace {

struct ContextSlot {
    const std::function<AppContext()>* build = nullptr;
    std::optional<AppContext> result;
};

void* context_thread_main(void* arg) {
    auto* slot = static_cast<ContextSlot*>(arg);
    const std::string name(kContextThreadName);
    pthread_setname_np(pthread_self(), name.c_str());
    set_report_thread_name(name);
    slot->result.emplace((*slot->build)());
    return nullptr;
}

}  // namespace

AppContext build_context_on_thread(const std::function<AppContext()>& build) {
    ContextSlot slot;
    slot.build = &build;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int error = pthread_attr_setstacksize(&attr, kContextThreadStackBytes);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attr, context_thread_main, &slot);
    }
    pthread_attr_destroy(&attr);
    if (error != 0) {
        fatal("unable to create thread with 8MiB stack: " + os_error(error));
    }
    error = pthread_join(thread, nullptr);
    if (error != 0) {
        fatal("failed to join thread: " + os_error(error));
    }
    // The slot is read only after the join, so no lock is needed.
    if (!slot.result) {
        fatal("the context thread ended without building the context");
    }
    return std::move(*slot.result);
}

}  // namespace quillora
