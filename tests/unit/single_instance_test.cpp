/*
 * Checks how one running program per data folder is told apart from another: by a bus name derived
 * from the folder's path, and by a lock taken inside that folder. The name tests compare strings
 * and use a local grammar check, so they need no bus. The lock tests each get a fresh temporary
 * folder from the fixture and read held_elsewhere, which must be true only while another holder
 * exists, not when locking is impossible.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillora {
namespace {

// What the session bus accepts as a well-known name, as the program uses it.
bool is_bus_name(const std::string& name) {
    // A trailing dot has to be refused here, since the loop notices an empty element only when it
    // reaches the next dot.
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.') {
        return false;
    }
    bool element_start = true;
    int elements = 1;
    for (const char c : name) {
        if (c == '.') {
            if (element_start) {
                return false;
            }
            ++elements;
            element_start = true;
            continue;
        }
        const bool allowed =
            std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
        // A digit is refused only as the first character of an element: "a.b1" passes, "a.1b" does
        // not.
        if (!allowed || (element_start && std::isdigit(static_cast<unsigned char>(c)) != 0)) {
            return false;
        }
        element_start = false;
    }
    return elements >= 2;
}

TEST(SingleInstance, EachProfileHasABusNameOfItsOwn) {
    const std::string home =
        instance_application_id("com.quillora.client", "/home/ann/.local/share/quillora");
    EXPECT_TRUE(is_bus_name(home)) << home;
    EXPECT_EQ(home.rfind("com.quillora.client.p", 0), 0u) << home;
    EXPECT_EQ(home,
              instance_application_id("com.quillora.client", "/home/ann/.local/share/quillora"));
    // Near misses of the first path: another user, one changed letter, a trailing slash. Paths are
    // told apart as plain text, and even the empty one must give a valid name.
    for (const char* other : {"/home/bob/.local/share/quillora", "/home/ann/.local/share/quillorb",
                              "/", "", "/home/ann/.local/share/quillora/"}) {
        const std::string id = instance_application_id("com.quillora.client", other);
        EXPECT_TRUE(is_bus_name(id)) << id;
        EXPECT_NE(id, home) << other;
    }
}

class ProfileLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillora-lock-XXXXXX";
        // mkdtemp writes the final name into its argument, hence the writable array, copied only
        // after success.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // A test may leave the folder at mode 0500, in which its entries could not be removed.
        chmod(folder_.c_str(), 0700);
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(ProfileLockTest, OneHolderAtATimeUntilItLetsGo) {
    {
        ProfileLockAttempt first = ProfileLockAttempt::take(folder_);
        EXPECT_FALSE(first.held_elsewhere);
        // A lock is per open file, so a second take in this process stands for
        // another program's.
        EXPECT_TRUE(ProfileLockAttempt::take(folder_).held_elsewhere);
        // Moving hands the lock over without releasing it; it lasts until the end of this block.
        ProfileLock moved = std::move(first.lock);
        EXPECT_TRUE(ProfileLockAttempt::take(folder_).held_elsewhere);
    }
    EXPECT_FALSE(ProfileLockAttempt::take(folder_).held_elsewhere);
}

TEST_F(ProfileLockTest, AFolderItCannotLockInDoesNotStopTheProgram) {
    // Nothing there, and no way to make the file: a read-only data folder.
    ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
    EXPECT_FALSE(ProfileLockAttempt::take(folder_).held_elsewhere);
    // A folder that is gone.
    EXPECT_FALSE(ProfileLockAttempt::take(folder_ + "/missing").held_elsewhere);
    // A link planted at the lock's place is not followed.
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    // Root ignores mode 0500, so the lock file may exist by now, and symlink fails on an existing
    // name. Removing a missing file is no error.
    std::filesystem::remove(folder_ + "/" + std::string(kProfileLockName));
    ASSERT_EQ(
        symlink("/nonexistent-target", (folder_ + "/" + std::string(kProfileLockName)).c_str()), 0);
    EXPECT_FALSE(ProfileLockAttempt::take(folder_).held_elsewhere);
    // Would be true if the take had created a file through the link.
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-target"));
}

}  // namespace
}  // namespace quillora
