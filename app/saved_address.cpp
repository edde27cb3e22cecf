#include "app/saved_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "access/script_text.h"
#include "content/url_text.h"

namespace quillora {
namespace {

constexpr std::string_view kSavedPrefix = "saved:";

// The system's text for an errno value (thread-safe, unlike strerror).
std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Writes all of `data` to `fd`; the errno of the failure, or 0.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

bool is_keepable_address(std::string_view text) {
    if (text.size() > kMaxAddressBytes || text.size() <= 8 || !is_valid_utf8(text)) {
        return false;
    }
    std::string start(text.substr(0, 8));
    for (char& c : start) {
        c = ascii_lower(c);
    }
    if (start != "https://") {
        return false;
    }
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

AddressReport parse_address_report(std::string_view message) {
    if (message == "cleared") {
        return AddressCleared{};
    }
    if (message.starts_with(kSavedPrefix)) {
        const std::string_view address = message.substr(kSavedPrefix.size());
        if (is_keepable_address(address)) {
            return AddressSaved{std::string(address)};
        }
    }
    return NotAnAddressReport{};
}

std::string render_address_keeper_script(std::string_view script_template,
                                         const std::optional<std::string>& kept) {
    std::string script(script_template);
    replace_all(script, "__QUILLORA_STORAGE_KEY__", json_string(kSavedAddressStorageKey));
    replace_all(script, "__QUILLORA_KEPT_ADDRESS__", kept ? json_string(*kept) : "null");
    return script;
}

KeptAddress read_kept_address(const std::string& path) {
    KeptAddress out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            out.problem = errno_text(errno);
        }
        return out;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.problem = errno_text(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxAddressBytes) {
            break;
        }
    }
    ::close(fd);
    if (!out.problem) {
        if (is_keepable_address(text)) {
            out.address = std::move(text);
        } else {
            out.problem = "the file does not hold a server address";
        }
    }
    return out;
}

std::optional<std::string> write_kept_address(const std::string& path, std::string_view address) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno_text(errno);
    }
    int error = write_all(fd, address);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errno_text(error);
    }
    if (const int synced = sync_folder(folder_of(path)); synced != 0) {
        return errno_text(synced);
    }
    return std::nullopt;
}

std::optional<std::string> remove_kept_address(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errno_text(errno);
    }
    if (const int synced = sync_folder(folder_of(path)); synced != 0) {
        return errno_text(synced);
    }
    return std::nullopt;
}

std::string address_problem_message(std::string_view action, std::string_view path,
                                    std::string_view reason) {
    return "quillora: cannot " + std::string(action) + " the server address in " +
           std::string(path) + ": " + std::string(reason);
}

}  // namespace quillora
