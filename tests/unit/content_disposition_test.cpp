/*
 * Checks that is_attachment goes by the leading disposition type, in either letter case and with
 * blanks or parameters around it, so longer words, shorter words and parameters that mention it do
 * not count.
 */
#include "content/content_disposition.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(ContentDisposition, OnlyAttachmentsAreFilesToSave) {
    for (const char* value : {"attachment", "ATTACHMENT", "Attachment; filename=\"film.mkv\"",
                              "  attachment ;filename*=UTF-8''a.txt", "attachment\t"}) {
        EXPECT_TRUE(is_attachment(value)) << value;
    }
    for (const char* value : {"", "inline", "inline; filename=\"a.txt\"", "attachments", "attach",
                              "form-data; name=\"x\"", "filename=attachment"}) {
        EXPECT_FALSE(is_attachment(value)) << value;
    }
}

}  // namespace
}  // namespace quillora
