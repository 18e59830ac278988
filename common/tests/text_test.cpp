/*
 * Tests the folio::text conversions between UTF-8 and GBK. The strict conversions give an empty
 * optional on input they cannot convert. GbkToUtf8Replacing puts '_' in place of each sequence it
 * cannot read. TruncateUtf8 cuts only at character boundaries. GbkSafeLink percent-encodes
 * whatever GBK cannot hold.
 */
#include <gtest/gtest.h>

#include "folio/text.hpp"

using namespace folio::text;

TEST(Text, GbkRoundTrip) {
    const std::string utf8 = "第一页 page";  // 第一页
    auto gbk = Utf8ToGbk(utf8);
    // ASSERT so a failed conversion stops the test before it is dereferenced.
    ASSERT_TRUE(gbk);
    EXPECT_EQ(*gbk, std::string("\xB5\xDA\xD2\xBB\xD2\xB3 page"));
    EXPECT_EQ(GbkToUtf8(*gbk), utf8);
}

TEST(Text, UnrepresentableAndBrokenInputFail) {
    EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x98\x80"));  // an emoji has no GBK form
    EXPECT_FALSE(Utf8ToGbk("\xE7\xAC"));          // cut-off UTF-8
    // Empty input succeeds with an empty string, unlike the failures above.
    EXPECT_EQ(Utf8ToGbk(""), std::string());
}

TEST(Text, TruncateKeepsWholeCharacters) {
    EXPECT_EQ(TruncateUtf8("abc", 5), "abc");
    // A limit of 2 bytes would split the three-byte character after "a", so only "a" is kept; with
    // 4 bytes it fits whole.
    EXPECT_EQ(TruncateUtf8("a\xE7\xAC\xAC", 2), "a");
    EXPECT_EQ(TruncateUtf8("a\xE7\xAC\xAC", 4), "a\xE7\xAC\xAC");
}

TEST(Text, ServerTextsFromGbkWithUnknownBytesReplaced) {
    struct Case {
        const char* gbk;
        const char* utf8;
    } cases[] = {
        {"\xB5\xDA\xD2\xBB\xD2\xB3.tif", "第一页.tif"},
        {"ab\xFF"
         "cd",
         "ab_cd"},             // 0xFF starts no GBK character
        {"ab\xB5", "ab_"},     // a character cut short at the end
        {"\x81\x30x", "_0x"},  // a four-byte GB18030 form is not GBK
        {"plain", "plain"},
        {"", ""},
    };
    // Streaming c.gbk names the failing case in the message.
    for (const auto& c : cases) EXPECT_EQ(GbkToUtf8Replacing(c.gbk), c.utf8) << c.gbk;
}

TEST(Text, LinksKeepWhatGbkHoldsAndPercentEncodeTheRest) {
    struct Case {
        const char* utf8;
        const char* link;
    } cases[] = {
        {"/home/u/第一页/ab000.htm", "/home/u/第一页/ab000.htm"},
        {"/home/u/\xF0\x9F\x98\x80/ab000.htm", "/home/u/%F0%9F%98%80/ab000.htm"},  // an emoji
        {"100% \"x\".jpg", "100%25 %22x%22.jpg"},
        {"a\xE7\xAC", "a%E7%AC"},  // cut-off UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkSafeLink(c.utf8), c.link) << c.utf8;
        // Every link must itself convert to GBK, so '%' and '"' become %25 and %22 while the space
        // and GBK-representable text stay as they are.
        EXPECT_TRUE(Utf8ToGbk(GbkSafeLink(c.utf8))) << c.utf8;
    }
}
