#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace quillora {

std::string instance_application_id(std::string_view identifier, std::string_view data_folder) {
    // FNV-1a: stable across builds and machines, which a bus name must be.
    std::uint64_t digest = 0xcbf29ce484222325ULL;
    for (const char c : data_folder) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001b3ULL;
    }
    // A bus name's element may not start with a digit.
    std::string id = std::string(identifier) + ".p";
    for (int shift = 60; shift >= 0; shift -= 4) {
        id += "0123456789abcdef"[(digest >> shift) & 0xfU];
    }
    return id;
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProfileLock::~ProfileLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

ProfileLockAttempt ProfileLockAttempt::take(const std::string& data_folder) {
    const std::string path = data_folder + "/" + std::string(kProfileLockName);
    // Close-on-exec: the engine's helper processes outlive the program by a
    // moment and must not keep the profile held for a start right after.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    ProfileLockAttempt attempt;
    if (fd < 0) {
        return attempt;
    }
    int locked = 0;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        attempt.held_elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return attempt;
    }
    attempt.lock = ProfileLock(fd);
    return attempt;
}

std::string already_running_message(std::string_view product, std::string_view data_folder) {
    return std::string(product) + " is already running with the folders in " +
           std::string(data_folder) + "; quit that one first.";
}

}  // namespace quillora
