#include "app/saved_address.h"

#include "app/durable_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillora {
namespace {

TEST(SavedAddress, ReportsFromTheKeeperScript) {
    struct Case {
        std::string message;
        enum { Saved, Cleared, Nothing } expected;
    };
    const Case cases[] = {
        {"saved:https://nas.example:8920/", Case::Saved},
        {"saved:HTTPS://nas.example/", Case::Saved},
        {"cleared", Case::Cleared},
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
                ASSERT_TRUE(std::holds_alternative<AddressSaved>(report)) << c.message;
                EXPECT_EQ(std::get<AddressSaved>(report).address, c.message.substr(6));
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

TEST(SavedAddress, TheScriptGetsTheKeyAndTheKeptCopyAsLiterals) {
    const std::string tmpl = "k=__QUILLORA_STORAGE_KEY__;a=__QUILLORA_KEPT_ADDRESS__;";
    EXPECT_EQ(render_address_keeper_script(tmpl, std::nullopt),
              "k=\"quillora.serverAddress\";a=null;");
    EXPECT_EQ(render_address_keeper_script(tmpl, "https://x/\"</script>"),
              "k=\"quillora.serverAddress\";a=\"https://x/\\\"</script>\";");
}

class KeptAddressFile : public ::testing::Test {
  protected:
    void SetUp() override {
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

    EXPECT_FALSE(write_file_synced(path_, "https://nas.example/"));
    EXPECT_FALSE(write_file_synced(path_, "https://media.example:8096/web/"));
    const KeptAddress kept = read_kept_address(path_);
    EXPECT_EQ(kept.address, "https://media.example:8096/web/");
    EXPECT_FALSE(kept.problem);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
    EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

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
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "No such file or directory");
    EXPECT_EQ(address_problem_message("save", "/d/server-address", *failure),
              "quillora: cannot save the server address in /d/server-address: No such file or "
              "directory");
}

}  // namespace
}  // namespace quillora
