/*
 * Drives the dispatcher with whole requests and checks the answer, the outcome and the log. A
 * request passes the key check first, then the access check for its origin, then the lookup of its
 * group, and last the group itself; the tests stop it at these steps in turn. A wrong key gets no
 * answer at all, while the other refusals come back as a JSON string. The Bridge helper keeps the
 * dispatcher together with the context, channel store and log it works on.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "bridge/command_groups.h"
#include "bridge/post_message.h"

namespace quillora {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";
constexpr const char* kLocal = "quillora://localhost";
constexpr const char* kRemote = "https://nas.example:8920";

// The dispatcher as start-up builds it, recording what it answers and logs.
struct Bridge {
    // Members are built in this order: the dispatcher's constructor takes context.access and its
    // log callback writes to log, so both must exist before it and go after it.
    AppContext context = build_context();
    ChannelData channels;
    std::vector<std::string> log;
    Dispatcher dispatcher{kKey, context.access,
                          [this](std::string_view line) { log.emplace_back(line); }};
    Bridge() { register_command_groups(dispatcher, channels); }

    // The answer, or nullopt when the request was dropped.
    std::optional<Answer> send(const std::string& command, const std::string& url,
                               HeaderList headers = {}, const std::string& key = kKey) {
        BridgeRequest r;
        r.command = command;
        r.callback = 1;
        r.error = 2;
        r.payload = nlohmann::json::object();
        r.headers = std::move(headers);
        r.invoke_key = key;
        r.url = url;
        std::optional<Answer> answer;
        int calls = 0;
        // The responder is a named local so that its state can be read after the dispatch: it
        // still tests true while nothing has been answered with it.
        Responder responder([&](Answer a) {
            ++calls;
            answer = std::move(a);
        });
        const auto outcome = dispatcher.dispatch(r, {"main", "main"}, responder);
        EXPECT_LE(calls, 1);
        // Dropped and answered exclude each other: a dropped request leaves calls at 0 and the
        // responder unused, and another outcome means exactly one call.
        EXPECT_EQ(outcome == Dispatcher::Outcome::Dropped, calls == 0);
        EXPECT_EQ(static_cast<bool>(responder), calls == 0);
        return answer;
    }
};

// Refusals arrive as JSON text, so the expected string includes the quotation marks around the
// words.
std::string refusal_json(const std::string& text) {
    return nlohmann::json(text).dump();
}

TEST(Dispatcher, RegistersTheBuiltInGroupsInStartUpOrder) {
    Bridge b;
    EXPECT_EQ(b.dispatcher.group_names(),
              (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                        "image", "menu", "__CHANNEL__"}));
}

TEST(Dispatcher, WhatTheEmptyTablesMeanForLocalAndRemotePages) {
    struct Case {
        std::string command;
        HeaderList headers;
        std::string local_text;
        std::string remote_text;
    };
    // A plugin command is refused before its group is looked up, so an unknown group such as
    // nosuchgroup reads the same as a known one. Channel ids must be numbers: x1, -1 and a stray
    // byte count as a missing header, while +4294967295, the largest unsigned 32-bit value, is
    // read and then finds no data. The header name matches in either letter case.
    const std::vector<Case> cases = {
        {"plugin:window|start_dragging",
         {},
         "Command plugin:window|start_dragging not allowed by ACL",
         "Command plugin:window|start_dragging not allowed by ACL"},
        {"plugin:webview|print",
         {},
         "Command plugin:webview|print not allowed by ACL",
         "Command plugin:webview|print not allowed by ACL"},
        {"plugin:event|listen",
         {},
         "Command plugin:event|listen not allowed by ACL",
         "Command plugin:event|listen not allowed by ACL"},
        // A group with no "|": an empty command of that group, still refused.
        {"plugin:window",
         {},
         "Command plugin:window not allowed by ACL",
         "Command plugin:window not allowed by ACL"},
        {"plugin:nosuchgroup|x",
         {},
         "Command plugin:nosuchgroup|x not allowed by ACL",
         "Command plugin:nosuchgroup|x not allowed by ACL"},
        {"plugin:tray|new",
         {},
         "Command plugin:tray|new not allowed by ACL",
         "Command plugin:tray|new not allowed by ACL"},
        // Application commands: not found locally, not allowed remotely.
        {"greet", {}, "Command greet not found", "Command greet not allowed by ACL"},
        {"", {}, "Command  not found", "Command  not allowed by ACL"},
        // The channel fetch skips the access check.
        {"plugin:__CHANNEL__|fetch", {}, "missing channel id header", "missing channel id header"},
        {"plugin:__CHANNEL__|fetch",
         {{"Ipc-Channel-Id", "x1"}},
         "missing channel id header",
         "missing channel id header"},
        {"plugin:__CHANNEL__|fetch",
         {{"Ipc-Channel-Id", "-1"}},
         "missing channel id header",
         "missing channel id header"},
        {"plugin:__CHANNEL__|fetch",
         {{"Ipc-Channel-Id", "\xff"}},
         "missing channel id header",
         "missing channel id header"},
        {"plugin:__CHANNEL__|fetch", {{"ipc-channel-id", "7"}}, "data not found", "data not found"},
        {"plugin:__CHANNEL__|fetch",
         {{"Ipc-Channel-Id", "+4294967295"}},
         "data not found",
         "data not found"},
        // Only the exact fetch command skips the check.
        {"plugin:__CHANNEL__|fetch|more",
         {{"Ipc-Channel-Id", "7"}},
         "Command plugin:__CHANNEL__|fetch|more not allowed by ACL",
         "Command plugin:__CHANNEL__|fetch|more not allowed by ACL"},
    };
    Bridge b;
    for (const Case& c : cases) {
        for (const auto& [url, text] : {std::pair{std::string(kLocal), c.local_text},
                                        std::pair{std::string(kRemote), c.remote_text}}) {
            const auto answer = b.send(c.command, url, c.headers);
            ASSERT_TRUE(answer) << c.command << " from " << url;
            EXPECT_FALSE(answer->ok) << c.command;
            EXPECT_EQ(std::get<std::string>(answer->body), refusal_json(text))
                << c.command << " from " << url;
        }
    }
    EXPECT_TRUE(b.log.empty());
}

TEST(Dispatcher, WrongKeyIsDroppedWithOneLineThatHoldsNoKey) {
    // Near misses of the 20-character key: the last letter in the other case, nothing, one
    // character too many and one too few.
    for (const std::string& key : {std::string("0123456789abcdefghiJ"), std::string(""),
                                   std::string(kKey) + "x", std::string(kKey).substr(0, 19)}) {
        Bridge b;
        EXPECT_FALSE(b.send("plugin:window|close", kLocal, {}, key)) << key;
        EXPECT_FALSE(b.send("plugin:__CHANNEL__|fetch", kRemote, {{"Ipc-Channel-Id", "1"}}, key));
        EXPECT_FALSE(b.dispatcher.accepts_key(key));
        // Two dropped sends and one accepts_key call, which logs a wrong key as well, make three
        // lines.
        ASSERT_EQ(b.log.size(), 3u);
        for (const std::string& line : b.log) {
            // The third guess is the right key with an x added, so a line that echoed the guess
            // would be caught here.
            EXPECT_EQ(line.find(kKey), std::string::npos);
            EXPECT_EQ(line.find('\n'), std::string::npos);
            EXPECT_FALSE(line.empty());
        }
    }
    Bridge b;
    EXPECT_TRUE(b.dispatcher.accepts_key(kKey));
    EXPECT_TRUE(b.log.empty());
}

TEST(Dispatcher, AFloodOfWrongKeysWritesAFewLinesThatCountTheRest) {
    Bridge b;
    for (int i = 0; i < 10000; ++i) {
        b.send("greet", kRemote, {}, "WRONGwrongWRONGwrong");
    }
    // A burst, then at most a few a second; the test runs well under a second.
    EXPECT_GE(b.log.size(), 1u);
    EXPECT_LE(b.log.size(), 10u);
}

TEST(Dispatcher, ChannelDataIsHandedOutOnce) {
    Bridge b;
    b.channels.put(9, Answer{true, Bytes{1, 2, 3}});
    // A remote page can fetch channel data, since the fetch skips the access check; the answer
    // carries the bytes as they were put.
    const auto first = b.send("plugin:__CHANNEL__|fetch", kRemote, {{"Ipc-Channel-Id", "9"}});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(std::get<Bytes>(first->body), (Bytes{1, 2, 3}));
    // The first fetch took the entry out, so the same id now answers as if nothing had been
    // stored.
    const auto second = b.send("plugin:__CHANNEL__|fetch", kRemote, {{"Ipc-Channel-Id", "9"}});
    EXPECT_EQ(std::get<std::string>(second->body), refusal_json("data not found"));
}

// With a grant in place, the later steps show: the group is looked up and asked.
TEST(Dispatcher, GrantedCommandsReachTheirGroup) {
    AccessTables tables;
    const ExecutionContext local{ExecutionContext::Kind::Local, {}};
    for (const char* key : {"plugin:window|set_title", "plugin:nosuch|x", "plugin:window"}) {
        // The whole command text is the key of a grant, so plugin:window|set_title|extra below
        // gains nothing from the grant for plugin:window|set_title.
        tables.allowed[key] = {{local, {"main"}, {}}};
    }
    ChannelData channels;
    Dispatcher d(kKey, tables, [](std::string_view) {});
    register_command_groups(d, channels);
    const auto run = [&](const std::string& command) {
        BridgeRequest r;
        r.command = command;
        r.invoke_key = kKey;
        r.url = kLocal;
        std::string text;
        Responder responder([&](Answer a) { text = std::get<std::string>(a.body); });
        d.dispatch(r, {"main", "main"}, responder);
        return text;
    };
    // The window group was reached and answers for itself: it knows no set_title, and its text
    // names the command without the plugin part.
    EXPECT_EQ(run("plugin:window|set_title"), refusal_json("Command set_title not found"));
    EXPECT_EQ(run("plugin:window|set_title|extra"),
              refusal_json("Command plugin:window|set_title|extra not allowed by ACL"));
    EXPECT_EQ(run("plugin:nosuch|x"), refusal_json("plugin nosuch not found"));
    // Without a "|" the command part is empty, which leaves two spaces in the text.
    EXPECT_EQ(run("plugin:window"), refusal_json("Command  not found"));
}

TEST(Dispatcher, OriginOfARequest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"quillora://localhost", true},   {"quillora://localhost/", true},
        {"QUILLORA://LOCALHOST/x", true}, {"quillora://localhost:80", true},
        {"quillora://otherhost", false},  {"https://localhost", false},
        {"https://nas.example", false},   {"http://quillora.localhost", false},
        {"about:blank", false},           {"not a url", false},
    };
    for (const auto& [url, local] : cases) {
        // Scheme and host decide, in either letter case; the path and the port do not count. Text
        // that is no URL is not local.
        EXPECT_EQ(request_origin(url).local, local) << url;
    }
}

}  // namespace
}  // namespace quillora
