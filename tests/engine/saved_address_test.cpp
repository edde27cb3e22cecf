// The server address the connect page saves survives however the program ends,
// and a full disk neither loses it nor fails silently. Each step is a new process
// of the program sharing this test's home folder.

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/script_text.h"
#include "harness.h"

namespace quillora::testing {
namespace {

const std::string kField = "document.getElementById('server-address')";
const std::string kRead = "return " + kField + ".value;";

std::string connect_to(const std::string& address) {
    return kField + ".value = " + json_string(address) +
           ";"
           "document.getElementById('connection-form').requestSubmit();"
           "return 'sent';";
}

TEST(SavedAddress, SurvivesAQuitOrAKillRightAfterConnect) {
    // Killed 0.2 s after Connect, as a crash or a power cut would end it.
    for (const std::string address : {"https://nas.example:8920/", "https://10.0.0.7:8096/"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(run_probe_then_kill(connect_to(address), 0.2), "\"sent\"");
        EXPECT_EQ(run_probe({kRead}), json_string(address));
    }
    // Even with the engine's own copy gone (as a full disk can make it go), the next
    // start shows the address.
    const std::string storage = std::string(g_get_user_data_dir()) + "/quillora/storage";
    ASSERT_TRUE(std::filesystem::exists(storage));
    std::filesystem::remove_all(storage);
    EXPECT_EQ(run_probe({kRead}), json_string("https://10.0.0.7:8096/"));
    // Closed the moment Connect was pressed.
    EXPECT_EQ(run_probe({connect_to("https://quit.example/")}), "\"sent\"");
    EXPECT_EQ(run_probe({kRead}), json_string("https://quit.example/"));
    // Cleared, then killed: it stays cleared.
    EXPECT_EQ(run_probe_then_kill("document.getElementById('clear-address').click();"
                                  "return 'cleared';",
                                  0.2),
              "\"cleared\"");
    EXPECT_EQ(run_probe({kRead}), "\"\"");
    std::filesystem::remove_all(storage);
    EXPECT_EQ(run_probe({kRead}), "\"\"");
}

// Runs `script` in a private mount namespace, with the arguments after it.
std::string run_in_namespace(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv_text{"unshare", "-rm", "sh", "-c", script, "sh"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char* out = nullptr;
    char* err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      &err, &status, &error)) {
        std::string message = std::string("error: ") + error->message;
        g_clear_error(&error);
        return message;
    }
    std::string text = std::string(out != nullptr ? out : "") + (err != nullptr ? err : "");
    g_free(out);
    g_free(err);
    return text;
}

TEST(SavedAddress, AFullOrReadOnlyDiskNeitherLosesItNorFailsSilently) {
    const std::string saved = "https://nas.example:8920/";
    ASSERT_EQ(run_probe({connect_to(saved)}), "\"sent\"");
    ASSERT_EQ(run_probe({kRead}), json_string(saved));

    // The data folder moves onto a small file system that is then filled up; the
    // program starts and quits on it twice, then tries to save another address;
    // then the same with the file system read-only.
    const std::string data = std::string(g_get_user_data_dir()) + "/quillora";
    const std::string script = R"SH(
set -e
exe=$1 data=$2 read=$3 connect=$4
copy=$(mktemp -d)
cp -a "$data/." "$copy/"
mount -t tmpfs -o size=32m tmpfs "$data"
cp -a "$copy/." "$data/"
rm -rf "$copy"
dd if=/dev/zero of="$data/filler" bs=64k 2>/dev/null || true
echo "first=$("$exe" --probe "$read" 2>/dev/null)"
echo "second=$("$exe" --probe "$read" 2>/dev/null)"
echo "save=$("$exe" --probe-connect "$connect" 2>&1 | grep -c 'cannot save the server address' || true)"
rm -f "$data/filler"
echo "after=$("$exe" --probe "$read" 2>/dev/null)"
mount -o remount,ro "$data"
echo "readonly=$("$exe" --probe "$read" 2>/dev/null)"
out=$("$exe" --probe-connect "$connect" 2>&1) && status=0 || status=$?
echo "readonly_status=$status"
echo "readonly_warned=$(printf '%s' "$out" | grep -c 'cannot write in the data folder' || true)"
echo "readonly_save=$(printf '%s' "$out" | grep -c 'cannot save the server address' || true)"
)SH";
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    const std::string exe = self;
    g_free(self);
    const std::string output =
        run_in_namespace(script, {exe, data, kRead, "https://other.example/"});
    EXPECT_NE(output.find("first=" + json_string(saved) + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("second=" + json_string(saved) + "\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("save=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("save="), std::string::npos) << output;
    // Read-only: the program starts, shows the address, and says that it cannot
    // keep a new one.
    EXPECT_NE(output.find("readonly=\"https://"), std::string::npos) << output;
    EXPECT_NE(output.find("readonly_status=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("readonly_warned=1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("readonly_save=1\n"), std::string::npos) << output;
    // With space again, the field holds one of the two addresses, never nothing:
    // storage the engine lost on the full disk is no clear.
    EXPECT_TRUE(output.find("after=" + json_string(saved) + "\n") != std::string::npos ||
                output.find("after=\"https://other.example/\"\n") != std::string::npos)
        << output;
}

}  // namespace
}  // namespace quillora::testing
