#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/text/LineBreaker.h"

namespace zv {
namespace {

// Every character 10 wide, so widths read as character counts; lines come back as text.
std::vector<std::string> Break(const std::string& text, float width, bool wrap = true) {
    const std::u32string u = DecodeUtf8(text);
    std::vector<float> advances(u.size(), 10.0f);
    std::vector<std::string> out;
    for (const LineSpan& s : BreakLines(u, advances, {}, width, wrap)) {
        EXPECT_FLOAT_EQ(s.width, 10.0f * static_cast<float>(s.end - s.begin));
        out.push_back(EncodeUtf8(u.substr(s.begin, s.end - s.begin)));
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(LineBreakerTest, Cases) {
    struct Case {
        const char* text;
        float width;
        Lines expected;
    };
    const Case cases[] = {
        {"", 100, {}},
        {"hello", 100, {"hello"}},
        {"hello", 50, {"hello"}},                 // exactly fits
        {"hello world", 50, {"hello", "world"}},  // break at the space, space dropped
        {"hello world", 110, {"hello world"}},
        {"ab cd ef gh", 50, {"ab cd", "ef gh"}},
        {"a   b", 20, {"a", "b"}},                   // a run of spaces goes at the break
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},  // over-long word is cut
        {"hi abcdefgh", 40, {"hi", "abcd", "efgh"}},
        {"one\ntwo", 1000, {"one", "two"}},
        {"one\n\ntwo\n", 1000, {"one", "", "two", ""}},
        {"  lead", 1000, {"  lead"}},  // spaces typed at a line start stay
        {"end  ", 1000, {"end"}},      // trailing spaces are not drawn width
        {"x", 5, {"x"}},               // a glyph wider than the box still goes somewhere
        {"שלום עולם", 40, {"שלום", "עולם"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" width " << c.width);
        EXPECT_EQ(Break(c.text, c.width), c.expected);
    }
}

TEST(LineBreakerTest, NoWrapBreaksOnlyAtNewlines) {
    EXPECT_EQ(Break("hello world\nbye", 20, false), (Lines{"hello world", "bye"}));
    EXPECT_EQ(Break("hello world", 0), (Lines{"hello world"}));
}

TEST(LineBreakerTest, KerningCountsInsideALineOnly) {
    const std::u32string text = U"AV AV";
    const std::vector<float> advances(text.size(), 10.0f);
    const std::vector<float> kern = {-3, -3, 0, 0, -3};  // the first entry is never used
    const auto lines = BreakLines(text, advances, kern, 17, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].width, 17.0f);
    EXPECT_FLOAT_EQ(lines[1].width, 17.0f);
}

}  // namespace
}  // namespace zv
