/*
 * Checks what check_folder does with real folders on disk, and the exact wording of the start-up
 * messages. The fixture gives each test its own folder under /tmp, with a plain file in it to
 * stand in the way, and removes it afterwards. check_folder makes missing folders, narrows their
 * mode when told UserOnly, and reports Writable, ReadOnly or Unusable, the last two with the
 * system's reason text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/environment_check.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;

class Folders : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/quillora-folders-XXXXXX";
        root_ = mkdtemp(pattern);
        std::ofstream(root_ + "/file") << "not a folder";
    }
    void TearDown() override {
        // A folder left at mode 0500 would keep remove_all from emptying it; in tests without one
        // the chmod simply fails.
        chmod((root_ + "/locked").c_str(), 0700);
        fs::remove_all(root_);
    }
    std::string root_;
};

TEST_F(Folders, UsableFoldersAreMadeAndAccepted) {
    EXPECT_EQ(check_folder(root_, FolderAccess::AsItIs).use, FolderUse::Writable);
    const std::string deep = root_ + "/a/b/quillora";
    EXPECT_EQ(check_folder(deep, FolderAccess::UserOnly).use, FolderUse::Writable);
    EXPECT_TRUE(fs::is_directory(deep));
}

// The program's own folders are its user's alone, made so or narrowed at start;
// the folders above them, and the user's own that it only uses, keep their mode.
TEST_F(Folders, TheProgramsOwnFoldersAreClosedToOthers) {
    const auto mode_of = [](const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        // Keeps the permission bits and drops the file type, which st_mode holds as well.
        return info.st_mode & 07777;
    };
    // The umask fixes the mode of the folders above: 0777 without 022 is 0755, the value expected
    // for each parent. It belongs to the whole process, so it is put back at the end.
    const mode_t umask_was = umask(022);
    struct Case {
        const char* name;
        mode_t before;  // 0: missing
        FolderAccess access;
        mode_t after;
    };
    const Case cases[] = {
        {"new", 0, FolderAccess::UserOnly, 0700},
        {"open", 0755, FolderAccess::UserOnly, 0700},
        {"shared with the group", 0770, FolderAccess::UserOnly, 0700},
        {"read-only for its user", 0500, FolderAccess::UserOnly, 0500},
        {"the user's own", 0755, FolderAccess::AsItIs, 0755},
    };
    for (const Case& c : cases) {
        const std::string path = root_ + "/" + c.name + "/parent/quillora";
        if (c.before != 0) {
            fs::create_directories(path);
            // chmod ignores the umask, so 0770 is set as written.
            chmod(path.c_str(), c.before);
        }
        check_folder(path, c.access);
        // UserOnly takes bits away from an existing folder and adds none: 0770 becomes 0700, but
        // 0500 stays 0500.
        EXPECT_EQ(mode_of(path), c.after) << c.name;
        EXPECT_EQ(mode_of(root_ + "/" + c.name + "/parent"), 0755u) << c.name;
        chmod(path.c_str(), 0700);
    }
    umask(umask_was);
}

TEST_F(Folders, AFileInTheWayIsRefused) {
    const FolderCheck file = check_folder(root_ + "/file", FolderAccess::UserOnly);
    EXPECT_EQ(file.use, FolderUse::Unusable);
    // The expected text comes from strerror, so it follows the C library's own wording.
    EXPECT_EQ(file.reason, std::strerror(ENOTDIR));
    // A file where a parent folder should be.
    EXPECT_EQ(check_folder(root_ + "/file/quillora", FolderAccess::UserOnly).use,
              FolderUse::Unusable);
    EXPECT_EQ(read_only_folder_message("data folder", "/d", "Read-only file system"),
              "quillora: cannot write in the data folder /d (Read-only file system); what you "
              "save now will not be kept");
}

TEST_F(Folders, AFolderClosedToTheUserIsReadOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write in any folder; run as another user to check this";
    }
    fs::create_directory(root_ + "/locked");
    chmod((root_ + "/locked").c_str(), 0500);
    const FolderCheck locked = check_folder(root_ + "/locked", FolderAccess::UserOnly);
    EXPECT_EQ(locked.use, FolderUse::ReadOnly);
    EXPECT_EQ(locked.reason, std::strerror(EACCES));
    // Missing below a folder it cannot write in: run, keep nothing.
    EXPECT_EQ(check_folder(root_ + "/locked/quillora", FolderAccess::UserOnly).use,
              FolderUse::ReadOnly);
}

TEST(EnvironmentMessages, NameTheFolderOrTheMissingDisplay) {
    EXPECT_EQ(folder_problem_message("data folder", "/h/.local/share/quillora", "Not a directory"),
              "quillora: cannot use the data folder /h/.local/share/quillora: Not a directory");
    const std::string none =
        "quillora: cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set";
    EXPECT_EQ(no_display_message(nullptr, nullptr), none);
    // An empty variable counts as unset.
    EXPECT_EQ(no_display_message("", ""), none);
    EXPECT_EQ(no_display_message(":7", nullptr),
              "quillora: cannot open a window on the X display :7");
    EXPECT_EQ(
        no_display_message(":7", "wayland-1"),
        "quillora: cannot open a window on the Wayland display wayland-1 or the X display :7");
}

}  // namespace
}  // namespace quillora
