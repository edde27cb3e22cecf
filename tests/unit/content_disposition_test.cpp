/*
 * Checks how a Content-Disposition value decides between showing a response and saving it: the
 * disposition type is read from the value, then combined with whether the engine can display the
 * content.
 */
#include "content/content_disposition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quillora {
namespace {

TEST(ContentDisposition, OnlyAttachmentsAreFilesToSave) {
    for (const char* value : {"attachment", "ATTACHMENT", "Attachment; filename=\"film.mkv\"",
                              "  attachment ;filename*=UTF-8''a.txt", "attachment\t"}) {
        EXPECT_TRUE(is_attachment(value)) << value;
    }
    // The whole type has to match, so a longer word, a prefix of it or a parameter's value does
    // not count.
    for (const char* value : {"", "inline", "inline; filename=\"a.txt\"", "attachments", "attach",
                              "form-data; name=\"x\"", "filename=attachment"}) {
        EXPECT_FALSE(is_attachment(value)) << value;
    }
}

TEST(ContentDisposition, OnlyWhatTheEngineCanShowAndIsNoFileGoesAhead) {
    struct Case {
        bool engine_can_show;
        std::optional<std::string_view> disposition;
        bool shown;
    };
    // A missing header is treated like inline; neither helps when the engine cannot show the
    // content.
    const Case cases[] = {
        {true, std::nullopt, true},
        {true, "inline", true},
        {true, "attachment; filename=\"film.mkv\"", false},
        {false, std::nullopt, false},
        {false, "inline", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shows_response(c.engine_can_show, c.disposition), c.shown)
            << c.engine_can_show << " " << c.disposition.value_or("(none)");
    }
}

}  // namespace
}  // namespace quillora
