#include <gtest/gtest.h>

#include <string>

#include "folio/links.hpp"

using namespace folio::links;

TEST(Links, ViewerLinkGivesThePlainImageNumber) {
    struct Case {
        const char *link, *number;
    } cases[] = {
        {"folioview:1001", "1001"},    {"FolioView:1001", "1001"},         {"folioview://1001", "1001"},
        {"folioview://1001/", "1001"}, {"folioview:%31%30%30%31", "1001"}, {"folioview:A2009_3", "A2009_3"},
        {"folioview:ab-12", "ab-12"},
    };
    for (const auto& c : cases) {
        LinkResult r = ParseViewerLink(c.link);
        EXPECT_TRUE(r.ok) << c.link << ": " << r.error;
        EXPECT_EQ(r.value, c.number) << c.link;
    }
}

TEST(Links, HostileViewerLinksAreRefusedWithAReason) {
    std::string tooLong = "folioview:" + std::string(kMaxLinkLength, '1');
    std::string longNumber = "folioview:" + std::string(kMaxImageNumberLength + 1, '7');
    const std::string cases[] = {
        "folioview:--home=/tmp/x",               // an option
        "folioview:%2D%2Dhome%3D%2Ftmp",         // the same, escaped
        "folioview:-1001",                       // would read as an option
        "folioview:../../etc/passwd",            // a path
        "folioview:%2E%2E%2F%2E%2E%2Fetc",       // the same, escaped
        "folioview:http://evil.example/x_1001",  // a server address in front
        "folioview:127.0.0.1%2Ffolio_1001",      // the same, escaped
        "folioview:1001%0Aother",                // a control character, escaped
        std::string("folioview:10\x01"
                    "01"),           // and raw
        "folioview:1001%00",         // NUL
        "folioview:10%2",            // escape cut short
        "folioview:10%G1",           // not hex
        "folioview:%",               // a lone "%"
        "folioview:",                // nothing
        "folioview://",              // nothing behind the mark
        "foliofetch:1001",           // another scheme
        "folioviewer:1001",          // a longer scheme
        "1001",                      // no scheme
        "folioview:1001 --home /x",  // spaces
        "folioview:%E5%BD%B1",       // not ASCII
        tooLong,
        longNumber,
    };
    for (const auto& link : cases) {
        LinkResult r = ParseViewerLink(link);
        EXPECT_FALSE(r.ok) << link;
        EXPECT_TRUE(r.value.empty()) << link;
        EXPECT_NE(r.error.find("link refused"), std::string::npos) << link;
    }
    EXPECT_NE(ParseViewerLink("folioview:10%G1").error.find("two hex digits"), std::string::npos);
    EXPECT_NE(ParseViewerLink(tooLong).error.find("too long"), std::string::npos);
    EXPECT_NE(ParseViewerLink("folioview:a%0Ab").error.find("control character"), std::string::npos);
}

TEST(Links, PercentDecodeTakesEscapesOnlyWhole) {
    EXPECT_EQ(PercentDecode("a%20b%2fc%2F"), "a b/c/");
    EXPECT_EQ(PercentDecode("%E5%BD%B1"), "\xE5\xBD\xB1");
    EXPECT_EQ(PercentDecode("100%25"), "100%");
    EXPECT_FALSE(PercentDecode("50%"));
    EXPECT_FALSE(PercentDecode("%4"));
    EXPECT_FALSE(PercentDecode("%x1"));
}

TEST(Links, FetchLinkGivesAListOfPlainFoldersAndNumbers) {
    struct Case {
        const char *link, *list;
    } cases[] = {
        {"foliofetch:2009~~A01~~1001~~~~", "2009~~A01~~1001~~~~"},
        {"foliofetch:1001~~~~1002~~~~", "1001~~~~1002~~~~"},
        {"foliofetch:%E5%8D%97%E4%BA%AC~~1001~~~~", "南京~~1001~~~~"},
        {"foliofetch://2009~~1001~~~~1002/", "2009~~1001~~~~1002"},
    };
    for (const auto& c : cases) {
        LinkResult r = ParseFetchLink(c.link);
        EXPECT_TRUE(r.ok) << c.link << ": " << r.error;
        EXPECT_EQ(r.value, c.list) << c.link;
    }
    const char* refused[] = {
        "foliofetch:..~~1001~~~~",      // a folder that climbs
        "foliofetch:%2E%2E~~1001~~~~",  // the same, escaped
        "foliofetch:a%2Fb~~1001~~~~",   // a slash inside a folder name
        "foliofetch:a%5Cb~~1001~~~~",   // a backslash
        "foliofetch:2009~~~~~~",        // six tildes
        "foliofetch:2009~1001~~~~",     // one tilde
        "foliofetch:2009~~",            // a folder with no number behind it
        "foliofetch:~~1001~~~~",        // an empty folder name
        "foliofetch:--home~~~~",        // an option as the number
        "foliofetch:%FF~~1001~~~~",     // broken UTF-8
        "foliofetch:%C0%AE~~1001~~~~",  // overlong "."
        "foliofetch:1001%0A~~~~",       // a control character
        "folioview:1001~~~~",           // another scheme
    };
    for (const char* link : refused) {
        LinkResult r = ParseFetchLink(link);
        EXPECT_FALSE(r.ok) << link;
        EXPECT_FALSE(r.error.empty()) << link;
    }
}
