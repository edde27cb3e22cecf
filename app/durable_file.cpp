/*
 * Reads, replaces and removes small files through plain POSIX calls, reporting failures as the
 * system's text. Replacing runs in a fixed order: write a temporary file, sync it, rename it, sync
 * the folder. Each step makes sure the one after it cannot expose or lose half-written data.
 */
#include "app/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillora {
namespace {

// The system's text for an errno value (thread-safe, unlike strerror).
std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// "a.json" gives ".", "/a.json" gives "/", and "/x/a.json" gives "/x".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Writes all of `data` to `fd`; the errno of the failure, or 0.
int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // A write may take only part of the data: if 4 of 10 bytes go out, the next round starts
        // at the fifth. An interrupted call wrote nothing and is repeated.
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

// Syncing a file does not cover its name in the folder, so a rename or removal needs this to
// survive a power loss. Returns 0 or the errno.
int sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // The errno is saved before close(), which could overwrite it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

std::optional<std::string> write_file_synced(const std::string& path, std::string_view text) {
    // The same folder means the same file system, which rename() needs to replace the file in one
    // step.
    const std::string temporary = path + ".new";
    // What stands at the temporary name (a write cut short, or a link someone
    // planted there) goes first: the file is then made new, never followed.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return errno_text(errno);
    }
    // O_EXCL makes this fail if something has appeared at the name since the unlink. Mode 0600
    // applies from creation, so the file is at no moment open to others.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno_text(errno);
    }
    int error = write_all(fd, text);
    // Must come before the rename; otherwise a crash could leave the final name on incomplete
    // contents.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // Closes after a failure too, but keeps the first error.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // Up to here the old file at `path` is untouched by a failure; only the temporary one has to
    // go.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errno_text(error);
    }
    // A failure here is reported although the new contents already stand at `path`.
    if (const int synced = sync_folder(folder_of(path)); synced != 0) {
        return errno_text(synced);
    }
    return std::nullopt;
}

std::optional<std::string> remove_file_synced(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errno_text(errno);
    }
    // Runs even when the file was already gone, as an earlier removal may not have reached the
    // disk.
    if (const int synced = sync_folder(folder_of(path)); synced != 0) {
        return errno_text(synced);
    }
    return std::nullopt;
}

FileText read_small_file(const std::string& path, std::size_t max_bytes) {
    FileText out;
    // Non-blocking, so that opening a pipe planted at the path returns at once;
    // anything but a regular file is then refused before a read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            out.problem = errno_text(errno);
        }
        return out;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        out.problem = "it is not a regular file";
        ::close(fd);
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
        // Checked after each chunk, so at most one chunk is held beyond the limit. A file of
        // exactly `max_bytes` passes.
        if (text.size() > max_bytes) {
            out.problem = "the file is larger than " + std::to_string(max_bytes) + " bytes";
            break;
        }
    }
    ::close(fd);
    // Text read before a failure is dropped, so a caller never gets a partial file.
    if (!out.problem) {
        out.text = std::move(text);
    }
    return out;
}

std::optional<std::string> make_private_file(const std::string& path) {
    // Without O_EXCL an existing file is opened with its contents kept. O_NOFOLLOW makes a link at
    // the last path component fail with ELOOP.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == ELOOP ? "it is a symbolic link" : errno_text(errno);
    }
    struct stat status {};
    std::optional<std::string> problem;
    const bool known = ::fstat(fd, &status) == 0;
    // Rights are only taken away: 0644 becomes 0600, while 0400 stays. Working on the open
    // descriptor keeps the check and the change on the same file. If fstat() failed, fchmod() is
    // not tried and errno is still its own.
    if (known && !S_ISREG(status.st_mode)) {
        problem = "it is not a regular file";
    } else if (!known ||
               ((status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)) {
        problem = errno_text(errno);
    }
    ::close(fd);
    return problem;
}

}  // namespace quillora
