/*
 * Checks the count of keys handed to the page, from which a quit knows whether there is something
 * to wait for. Modifiers do not count, and the script for the page must leave out the same ones by
 * their names there.
 */
#include "app/pending_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

TEST(PendingKeys, OnlyKeysThatTypeSomethingAreWaitedFor) {
    struct Case {
        unsigned keysym;
        const char* name;
        bool modifier;
    };
    // Shift_Lock (0xffe6) sits between Caps_Lock and Meta_L but is no modifier here, so one range
    // from 0xffe1 to 0xffee would be wrong.
    const Case cases[] = {
        {0x61, "a", false},
        {0xff0d, "Return", false},
        {0xff09, "Tab", false},
        {0xffbe, "F1", false},
        {0xffe6, "Shift_Lock", false},
        {0xffe1, "Shift_L", true},
        {0xffe2, "Shift_R", true},
        {0xffe3, "Control_L", true},
        {0xffe4, "Control_R", true},
        {0xffe5, "Caps_Lock", true},
        {0xffe7, "Meta_L", true},
        {0xffe8, "Meta_R", true},
        {0xffe9, "Alt_L", true},
        {0xffea, "Alt_R", true},
        {0xffeb, "Super_L", true},
        {0xffec, "Super_R", true},
        {0xffed, "Hyper_L", true},
        {0xffee, "Hyper_R", true},
        {0xfe03, "ISO_Level3_Shift", true},
        {0xff7f, "Num_Lock", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_modifier_keysym(c.keysym), c.modifier) << c.name;
    }
}

TEST(PendingKeys, CountsWhatThePageIsToHandleFromEachNewPage) {
    PendingKeys keys;
    EXPECT_EQ(keys.count(), 0);
    keys.passed_on(0xffe3);  // Control_L of a Ctrl+Q
    EXPECT_EQ(keys.count(), 0) << "a quit after only a modifier waits for nothing";
    // Equal keysyms are not merged: two of "a" and one Return make 3.
    keys.passed_on(0x61);  // press and release of "a"
    keys.passed_on(0x61);
    keys.passed_on(0xff0d);
    EXPECT_EQ(keys.count(), 3);
    keys.new_page();
    EXPECT_EQ(keys.count(), 0);
}

// The page leaves out the same keys, by the names it gives them.
TEST(PendingKeys, ThePageIsToldTheSameModifiers) {
    // The page's names do not tell left from right, so fifteen keysyms become nine names;
    // ISO_Level3_Shift appears as AltGraph.
    const std::string script =
        render_pending_keys_script("const modifiers = __QUILLORA_MODIFIER_KEYS__;");
    EXPECT_EQ(script,
              "const modifiers = [\"Shift\", \"Control\", \"CapsLock\", \"Meta\", \"Alt\", "
              "\"Super\", \"Hyper\", \"AltGraph\", \"NumLock\"];");
}

}  // namespace
}  // namespace quillora
