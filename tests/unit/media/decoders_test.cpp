/*
 * Checks the message built from a list of missing decoders: an empty list gives empty text, and
 * names are joined with commas and a last "and".
 */
#include <gtest/gtest.h>

#include "app/media/decoders.h"

namespace quillora {
namespace {

TEST(Decoders, MissingDecodersAreNamedWithThePackagesThatBringThem) {
    EXPECT_EQ(missing_decoders_message({}), "");
    const std::string both = missing_decoders_message({"H.264 video", "AAC audio"});
    // rfind from position 0 matches at the start or not at all.
    EXPECT_EQ(both.rfind("quillora: no decoder for H.264 video and AAC audio is installed", 0), 0u)
        << both;
    EXPECT_NE(both.find("gstreamer1.0-libav"), std::string::npos);
    EXPECT_EQ(both.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(missing_decoders_message({"A", "B", "C"})
                  .rfind("quillora: no decoder for A, B and C is installed", 0),
              0u);
}

}  // namespace
}  // namespace quillora
