// Error texts broken into lines that fit a window: at blanks, never inside a character, nothing lost.
#include "platform/core/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One table row: a name for failure reports, the input, the width in characters, and the exact
// lines expected.
struct Case {
    const char* name;
    std::string text;
    // Counts characters, not bytes: "éééé" fills 4 columns though it takes 8 bytes in UTF-8.
    std::size_t columns;
    std::vector<std::string> lines;
};

} // namespace

TEST(TextWrap, LinesFitTheWidthAndBreakAtBlanks)
{
    const Case cases[] = {
        {"empty", "", 10, {}},
        {"fits", "abc def", 10, {"abc def"}},
        {"exactly the width", "abcdefghij", 10, {"abcdefghij"}},
        {"breaks at the last blank", "VANTORELLE : data/config.ini : [display] width", 20,
         {"VANTORELLE :", "data/config.ini :", "[display] width"}},
        {"blank right at the width", "abcde fghij", 5, {"abcde", "fghij"}},
        {"word longer than a line is cut", "abcdefghijkl xy", 5, {"abcde", "fghij", "kl xy"}},
        {"runs of blanks dropped at breaks", "ab    cd", 3, {"ab", "cd"}},
        {"line breaks kept, CR dropped", "one\r\ntwo\n\nthree", 10, {"one", "two", "", "three"}},
        {"accents count as one character", "éééé éééé", 4, {"éééé", "éééé"}},
        {"a multi-byte character is never split", "aé€b", 2, {"aé", "€b"}},
        {"zero columns count as one", "ab", 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::wrapText(c.text, c.columns), c.lines);
    }
}

TEST(TextWrap, LongTextKeepsEveryWordInOrder)
{
    // Splits at runs of spaces and drops empty pieces, so "a  b" gives {"a", "b"}; comparing these
    // lists ignores where breaks fell and which blanks were dropped.
    auto words = [](const std::string& s) {
        std::vector<std::string> out;
        std::size_t i = 0;
        while ((i = s.find_first_not_of(' ', i)) != std::string::npos) {
            std::size_t j = s.find(' ', i);
            out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
            i = j;
        }
        return out;
    };
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "mot" + std::to_string(i) + (i % 7 ? " " : "  ");
    std::vector<std::string> lines = platform::wrapText(text, 37);
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        // size() counts bytes, which equals characters here because the text is ASCII.
        EXPECT_LE(line.size(), 37u);
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        for (const std::string& w : words(line))
            seen.push_back(w);
    }
    // Equal lists prove no word was lost, repeated or reordered; a word cut across lines would
    // show up as two.
    EXPECT_EQ(seen, words(text));
    EXPECT_GT(lines.size(), 30u); // about 1,300 characters at 37 a line
}
