#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// One program runs per profile: two on the same folders would both write the
// cookie database and the pages' stores, and each would lose what the other kept.

// The name the program holds on the session bus for the profile whose data
// folder is `data_folder`: the identifier and a digest of the folder, so that a
// start with other folders (another user's home, a test's) runs beside it.
std::string instance_application_id(std::string_view identifier, std::string_view data_folder);

// Holds the profile for as long as it lives. A process that ends, however it
// ends, lets go of it.
class ProfileLock {
  public:
    ProfileLock() = default;
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&& other) noexcept;
    ~ProfileLock();

  private:
    friend struct ProfileLockAttempt;
    explicit ProfileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

struct ProfileLockAttempt {
    // Another process holds the profile.
    bool held_elsewhere = false;
    // Empty when the lock could not be taken for another reason (a read-only
    // folder, a file system without locks): nothing can be written there by this
    // program either, so it runs.
    ProfileLock lock;

    static ProfileLockAttempt take(const std::string& data_folder);
};

// The lock file's name inside the data folder.
inline constexpr std::string_view kProfileLockName = "instance.lock";

// What a start that finds the profile held says before it ends.
std::string already_running_message(std::string_view product, std::string_view data_folder);

}  // namespace quillora
