#include <gtest/gtest.h>

#include "folio/text.hpp"

using namespace folio::text;

TEST(Text, GbkRoundTrip) {
    const std::string utf8 = "第一页 page";  // 第一页
    auto gbk = Utf8ToGbk(utf8);
    ASSERT_TRUE(gbk);
    EXPECT_EQ(*gbk, std::string("\xB5\xDA\xD2\xBB\xD2\xB3 page"));
    EXPECT_EQ(GbkToUtf8(*gbk), utf8);
}

TEST(Text, UnrepresentableAndBrokenInputFail) {
    EXPECT_FALSE(Utf8ToGbk("\xF0\x9F\x98\x80"));  // an emoji has no GBK form
    EXPECT_FALSE(Utf8ToGbk("\xE7\xAC"));          // cut-off UTF-8
    EXPECT_EQ(Utf8ToGbk(""), std::string());
}

TEST(Text, TruncateKeepsWholeCharacters) {
    EXPECT_EQ(TruncateUtf8("abc", 5), "abc");
    EXPECT_EQ(TruncateUtf8("a\xE7\xAC\xAC", 2), "a");
    EXPECT_EQ(TruncateUtf8("a\xE7\xAC\xAC", 4), "a\xE7\xAC\xAC");
}
