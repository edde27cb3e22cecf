/*
 * Checks how a server address travels from the connect page to a file and back. A message is
 * parsed into an AddressReport, whose outcome says what to keep, whether Connect was pressed and
 * whether trust is withdrawn; a navigation away from the connect page can also yield an address to
 * keep. The kept text is written with write_file_synced, read back with read_kept_address and put
 * into the page's script. Throughout, no address and an empty one mean different things: never
 * kept, and cleared by the user.
 */
#include "app/saved_address.h"

#include "app/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quillora {
namespace {

TEST(SavedAddress, ReportsFromTheConnectPage) {
    struct Case {
        std::string message;
        enum { Saved, Connected, Cleared, Nothing } expected;
    };
    const Case cases[] = {
        {"saved:https://nas.example:8920/", Case::Saved},
        {"saved:HTTPS://nas.example/", Case::Saved},
        {"cleared", Case::Cleared},
        {"connect:https://nas.example:8920/", Case::Connected},
        {"connect:javascript:alert(1)", Case::Nothing},
        {"connect:", Case::Nothing},
        {"saved:http://nas.example/", Case::Nothing},
        {"saved:https://", Case::Nothing},
        {"saved:https://nas.example/\nx", Case::Nothing},
        {"saved:https://nas.example/\xff", Case::Nothing},
        {"saved:https://" + std::string(kMaxAddressBytes, 'a'), Case::Nothing},
        {"cleared ", Case::Nothing},
        {"", Case::Nothing},
    };
    for (const Case& c : cases) {
        const AddressReport report = parse_address_report(c.message);
        switch (c.expected) {
            case Case::Saved:
                // ASSERT rather than EXPECT, because std::get on the wrong alternative throws.
                ASSERT_TRUE(std::holds_alternative<AddressSaved>(report)) << c.message;
                EXPECT_EQ(std::get<AddressSaved>(report).address, c.message.substr(6));
                break;
            case Case::Connected:
                ASSERT_TRUE(std::holds_alternative<AddressConnected>(report)) << c.message;
                EXPECT_EQ(std::get<AddressConnected>(report).address, c.message.substr(8));
                break;
            case Case::Cleared:
                EXPECT_TRUE(std::holds_alternative<AddressCleared>(report)) << c.message;
                break;
            case Case::Nothing:
                EXPECT_TRUE(std::holds_alternative<NotAnAddressReport>(report)) << c.message;
                break;
        }
    }
}

TEST(SavedAddress, WhatEachReportChanges) {
    using Text = std::optional<std::string>;
    struct Case {
        AddressReport report;
        Text keep;
        Text connect_pressed;
        bool withdraw_trust;
    };
    const std::string address = "https://nas.example:8920/";
    // In keep, nullopt means there is nothing new to store, while "" stores the cleared state.
    // Only a clear withdraws trust, and only Connect fills connect_pressed.
    const Case cases[] = {
        {AddressSaved{address}, address, std::nullopt, false},
        {AddressConnected{address}, address, address, false},
        {AddressCleared{}, "", std::nullopt, true},
        {NotAnAddressReport{}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const AddressReportOutcome outcome = address_report_outcome(c.report);
        SCOPED_TRACE(c.report.index());
        EXPECT_EQ(outcome.keep, c.keep);
        EXPECT_EQ(outcome.connect_pressed, c.connect_pressed);
        EXPECT_EQ(outcome.withdraw_trust, c.withdraw_trust);
    }
}

// Only the connect page's own Connect is kept before it goes ahead: a server
// page's links, a reload of the connect page, a frame of a server page that
// leaves for the local origin keep nothing.
TEST(SavedAddress, ANavigationKeepsTheAddressOnlyWhenTheConnectPageLeavesForIt) {
    struct Case {
        const char* from;
        const char* to;
        std::optional<std::string> kept;
    };
    // Both ends matter: the page being left must be the local one, and the target must pass as an
    // https address. A plain http target, a control character or a missing host keeps nothing.
    const Case cases[] = {
        {"quillora://localhost", "https://nas.example:8920/", "https://nas.example:8920/"},
        {"quillora://localhost/index.html", "https://nas.example/web/", "https://nas.example/web/"},
        {"quillora://localhost", "quillora://localhost", std::nullopt},
        {"quillora://localhost", "http://nas.example/", std::nullopt},
        {"quillora://localhost", "https://nas.example/\x01", std::nullopt},
        {"quillora://localhost", "https://", std::nullopt},
        {"https://nas.example/", "https://other.example/", std::nullopt},
        {"https://nas.example/", "quillora://localhost", std::nullopt},
        {"", "https://nas.example/", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(address_kept_on_leaving(c.from, c.to), c.kept) << c.from << " -> " << c.to;
    }
}

TEST(SavedAddress, TheScriptGetsTheKeyAndTheSavedCopyAsLiterals) {
    // nullopt becomes a bare null and an empty address becomes "", so the script can tell the two
    // apart. A quote inside the address is escaped, or it would end the literal early.
    const std::string tmpl = "k=__QUILLORA_STORAGE_KEY__;a=__QUILLORA_KEPT_ADDRESS__;";
    EXPECT_EQ(render_saved_address_script(tmpl, std::nullopt),
              "k=\"quillora.serverAddress\";a=null;");
    EXPECT_EQ(render_saved_address_script(tmpl, "https://x/\"</script>"),
              "k=\"quillora.serverAddress\";a=\"https://x/\\\"</script>\";");
    EXPECT_EQ(render_saved_address_script(tmpl, ""), "k=\"quillora.serverAddress\";a=\"\";");
}

// Gives each test its own folder and removes it with all it holds. path_ is only a name at first:
// no file exists there until a test makes one.
class KeptAddressFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quillora-kept-XXXXXX";
        folder_ = mkdtemp(pattern);
        path_ = folder_ + "/server-address";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
    std::string path_;
};

TEST_F(KeptAddressFile, WritesReplacesReadsAndRemoves) {
    KeptAddress none = read_kept_address(path_);
    EXPECT_FALSE(none.address);
    EXPECT_FALSE(none.problem);

    // The write and remove functions return an error text on failure and nothing on success, so
    // EXPECT_FALSE here means that it worked. The second write checks that an existing file is
    // replaced.
    EXPECT_FALSE(write_file_synced(path_, "https://nas.example/"));
    EXPECT_FALSE(write_file_synced(path_, "https://media.example:8096/web/"));
    const KeptAddress kept = read_kept_address(path_);
    EXPECT_EQ(kept.address, "https://media.example:8096/web/");
    EXPECT_FALSE(kept.problem);
    // The new content goes through a temporary file with this suffix, which must be gone once the
    // write is done.
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
    // The mask keeps only the nine permission bits, which must come to 0600.
    EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Cleared by the user: an empty copy, which the next start tells from none.
    EXPECT_FALSE(write_file_synced(path_, ""));
    const KeptAddress cleared = read_kept_address(path_);
    EXPECT_EQ(cleared.address, "");
    EXPECT_FALSE(cleared.problem);

    EXPECT_FALSE(remove_file_synced(path_));
    EXPECT_FALSE(read_kept_address(path_).address);
    EXPECT_FALSE(remove_file_synced(path_)) << "removing what is gone is no failure";
}

TEST_F(KeptAddressFile, ProblemsAreReportedNotHidden) {
    // A file that is not an address is reported, and not handed to the page.
    std::ofstream(path_) << "javascript:alert(1)";
    const KeptAddress junk = read_kept_address(path_);
    EXPECT_FALSE(junk.address);
    EXPECT_EQ(junk.problem, "the file does not hold a server address");
    // A folder that does not exist cannot take the copy.
    const auto failure = write_file_synced(folder_ + "/missing/server-address", "https://x/");
    // Stops the test here if there is no error, since the next line dereferences the optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "No such file or directory");
    EXPECT_EQ(address_problem_message("save", "/d/server-address", *failure),
              "quillora: cannot save the server address in /d/server-address: No such file or "
              "directory");
}

// What someone with a hand in the data folder can plant there: a pipe where a
// small file is read, a link where the temporary file is written.
TEST_F(KeptAddressFile, PlantedPipesAndLinksNeitherBlockNorRedirect) {
    // Opening a pipe for reading normally waits until someone opens it for writing, and no one
    // does here, so a plain open would hang the test.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    const KeptAddress piped = read_kept_address(path_);  // would block for good
    EXPECT_FALSE(piped.address);
    EXPECT_EQ(piped.problem, "it is not a regular file");
    std::filesystem::remove(path_);

    const std::string victim = folder_ + "/victim";
    std::ofstream(victim) << "keep me";
    // The link sits at the temporary name. A write that followed it would replace the victim's
    // text, so the checks below want the victim unchanged, the address in its own file and the
    // link gone.
    std::filesystem::create_symlink(victim, path_ + ".new");
    EXPECT_FALSE(write_file_synced(path_, "https://nas.example/"));
    EXPECT_EQ(read_small_file(victim, 100).text, "keep me");
    EXPECT_EQ(read_kept_address(path_).address, "https://nas.example/");
    EXPECT_FALSE(std::filesystem::is_symlink(path_ + ".new"));
}

TEST_F(KeptAddressFile, APrivateFileIsMadeOrNarrowedAndNeverFollowed) {
    namespace fs = std::filesystem;
    // status follows symbolic links, so this gives the rights of the file a link points to; it is
    // used below on regular files only.
    const auto rights = [](const std::string& p) {
        return fs::status(p).permissions() & fs::perms::all;
    };
    const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;

    const std::string made = folder_ + "/made";
    EXPECT_FALSE(make_private_file(made));
    EXPECT_EQ(rights(made), owner);
    EXPECT_EQ(fs::file_size(made), 0u);

    const std::string wide = folder_ + "/wide";
    std::ofstream(wide) << "cookies";
    // From 0777 only the rights of group and others are taken away, which leaves 0700: the owner's
    // execute bit stays. A file made anew gets 0600 instead.
    fs::permissions(wide, fs::perms::all);
    EXPECT_FALSE(make_private_file(wide));
    EXPECT_EQ(rights(wide), fs::perms::owner_all);
    EXPECT_EQ(read_small_file(wide, 100).text, "cookies") << "the content stays";

    const std::string link = folder_ + "/link";
    // The target is a regular file that was accepted just above, so the refusal can only be about
    // the link itself.
    fs::create_symlink(wide, link);
    EXPECT_EQ(make_private_file(link), "it is a symbolic link");
    const std::string pipe = folder_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(make_private_file(pipe), "it is not a regular file");
}

}  // namespace
}  // namespace quillora
