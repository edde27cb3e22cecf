// A server that asks for a certificate that identifies the user, in the
// program's own window: the user picks one from the certificate store the
// desktop's browsers share, or goes on without one.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/script_text.h"
#include "client_certificates.h"
#include "harness.h"
#include "https_server.h"
#include "x_input.h"

namespace quillora::testing {
namespace {

// The user's certificate store, made as the desktop's browsers make it (NSS's
// own tools), holding `certificates` under `password` ("" for none).
bool fill_store(const std::string& folder, const std::string& password,
                const std::vector<const UserCertificate*>& certificates) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string password_file = folder + "/../store-password";
    std::ofstream(password_file) << password << "\n";
    const std::string store = "sql:" + folder;
    if (!run_quietly(
            password.empty()
                ? std::vector<std::string>{"certutil", "-N", "-d", store, "--empty-password"}
                : std::vector<std::string>{"certutil", "-N", "-d", store, "-f", password_file})) {
        return false;
    }
    for (const UserCertificate* c : certificates) {
        if (!run_quietly({"pk12util", "-i", c->pkcs12, "-d", store, "-W", "open sesame", "-k",
                          password_file})) {
            return false;
        }
    }
    return true;
}

// The names in the offer's list of stored certificates, top to bottom.
std::vector<std::string> listed_names(GtkWidget* offer) {
    std::vector<std::string> names;
    GtkWidget* list = find_named(offer, "client-certificate-list");
    if (list == nullptr) {
        return names;
    }
    for (int i = 0;; ++i) {
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        if (row == nullptr) {
            return names;
        }
        names.push_back(texts_in(GTK_WIDGET(row)));
    }
}

// The certificates in the user's store come first. Picking one with the
// arrow keys and Return unlocks the store with its password (asked again when
// wrong); one the server turns down can be exchanged for another, which then
// asks no password again.
TEST_F(ClientCertificateTest, TheUserPicksOneFromTheSharedStoreAndTheStoreIsUnlockedOnce) {
    const UserCertificate mine(dir_, "ann", /*rsa=*/true);
    const UserCertificate other(dir_, "bob");
    ASSERT_NE(mine.certificate, nullptr);
    ASSERT_NE(other.certificate, nullptr);
    ASSERT_TRUE(fill_store(store_, "store secret", {&mine, &other}));
    const int code = run_program([&](Driver& d) {
        const auto pump = [&d](double s) { d.pump(s); };
        // Waits for the offer and brings the selection onto `name`'s row.
        const auto offer_picking = [&](const std::string& name, const std::string& why) {
            GtkWidget* offer = nullptr;
            EXPECT_TRUE(d.wait_until([&] {
                offer = shown_window_named("client-certificate");
                return offer != nullptr && texts_in(offer).find(why) != std::string::npos;
            })) << (offer != nullptr ? texts_in(offer) : page_title(d));
            if (offer == nullptr) {
                return false;
            }
            d.pump(0.3);
            const std::vector<std::string> names = listed_names(offer);
            EXPECT_EQ(names.size(), 2U) << texts_in(offer);
            std::size_t at = 0;
            while (at < names.size() && names[at].find(name) != 0) {
                ++at;
            }
            if (at == names.size()) {
                ADD_FAILURE() << name << " is not listed: " << texts_in(offer);
                return false;
            }
            for (std::size_t i = 0; i < at; ++i) {
                press_x_key(offer, "Down", {}, pump);
            }
            return press_x_key(offer, "Return", {}, pump);
        };
        const auto type_store_password = [&](const std::string& password) {
            GtkWidget* asked = nullptr;
            EXPECT_TRUE(d.wait_until([&] {
                return (asked = shown_window_named("client-certificate-password"));
            })) << "the store's password was not asked";
            if (asked == nullptr) {
                return false;
            }
            EXPECT_NE(texts_in(asked).find("certificate store"), std::string::npos);
            d.pump(0.3);
            return type_x_text(asked, password, pump) && press_x_key(asked, "Return", {}, pump);
        };

        ASSERT_NO_FATAL_FAILURE(connect_to_server(d, mine));

        ASSERT_TRUE(offer_picking("bob", "Choose one of yours"));
        ASSERT_TRUE(type_store_password("not it"));
        ASSERT_TRUE(offer_picking("bob", "did not unlock"));
        ASSERT_TRUE(type_store_password("store secret"));
        EXPECT_TRUE(d.wait_until([&] {
            return page_title(d) == json_string("The server did not accept your certificate");
        })) << page_title(d);
        d.pump(0.5);
        ASSERT_TRUE(click_element(d, "try-again"));

        ASSERT_TRUE(offer_picking("ann", "did not accept"));
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "Subject: CN=ann"); })) << page_title(d);
        EXPECT_EQ(shown_window_named("client-certificate-password"), nullptr)
            << "the store's password was asked twice in one run";
    });
    EXPECT_EQ(code, 0);
}

// A store without a password, as browsers make it by default, asks for none.
TEST_F(ClientCertificateTest, AStoreWithoutAPasswordGivesItsCertificateAtOnce) {
    const UserCertificate mine(dir_, "ann");
    ASSERT_NE(mine.certificate, nullptr);
    ASSERT_TRUE(fill_store(store_, "", {&mine}));
    const int code = run_program([&](Driver& d) {
        ASSERT_NO_FATAL_FAILURE(connect_to_server(d, mine));
        GtkWidget* offer = wait_for_offer(d);
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(listed_names(offer).size(), 1U) << texts_in(offer);
        ASSERT_TRUE(press_x_key(offer, "Return", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "Subject: CN=ann"); })) << page_title(d);
        EXPECT_EQ(shown_window_named("client-certificate-password"), nullptr);
    });
    EXPECT_EQ(code, 0);
}

// Going on without a certificate leaves the server to answer as it will.
TEST_F(ClientCertificateTest, ContinuingWithoutOneShowsTheServersAnswer) {
    const UserCertificate mine(dir_, "ann");
    ASSERT_NE(mine.certificate, nullptr);
    const int code = run_program([&](Driver& d) {
        ASSERT_NO_FATAL_FAILURE(connect_to_server(d, mine));
        GtkWidget* offer = wait_for_offer(d);
        ASSERT_NE(offer, nullptr);
        ASSERT_TRUE(press_x_key(offer, "Escape", {}, [&](double s) { d.pump(s); }));
        EXPECT_TRUE(d.wait_until([&] { return page_says(d, "no client certificate available"); }))
            << page_title(d);
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quillora::testing
