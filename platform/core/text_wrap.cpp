// Word wrapping by characters, for error texts shown in a window.
#include "platform/core/text_wrap.h"

namespace platform {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset just past `count` characters from `from` (or the end).
std::size_t advance(const std::string& s, std::size_t from, std::size_t end, std::size_t count)
{
    std::size_t i = from;
    while (i < end && count > 0) {
        ++i;
        while (i < end && isContinuation(static_cast<unsigned char>(s[i])))
            ++i;
        --count;
    }
    return i;
}

void wrapParagraph(const std::string& s, std::size_t begin, std::size_t end, std::size_t columns,
                   std::vector<std::string>& out)
{
    while (begin < end && s[begin] == ' ')
        ++begin;
    while (begin < end) {
        std::size_t fits = advance(s, begin, end, columns);
        if (fits >= end) {
            std::size_t last = end;
            while (last > begin && s[last - 1] == ' ')
                --last;
            out.push_back(s.substr(begin, last - begin));
            return;
        }
        // The break goes at the last blank that leaves something on this line; none: the word is cut.
        std::size_t cut = fits;
        if (s[fits] != ' ') {
            std::size_t blank = s.rfind(' ', fits - 1);
            if (blank != std::string::npos && blank > begin)
                cut = blank;
        }
        std::size_t last = cut;
        while (last > begin && s[last - 1] == ' ')
            --last;
        out.push_back(s.substr(begin, last - begin));
        begin = cut;
        while (begin < end && s[begin] == ' ')
            ++begin;
    }
}

} // namespace

std::vector<std::string> wrapText(const std::string& text, std::size_t columns)
{
    if (columns < 1)
        columns = 1;
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size() && !text.empty()) {
        std::size_t nl = text.find('\n', begin);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        if (end > begin && text[end - 1] == '\r')
            --end;
        std::size_t before = lines.size();
        wrapParagraph(text, begin, end, columns, lines);
        if (lines.size() == before && nl != std::string::npos)
            lines.emplace_back(); // a blank line the text asked for
        if (nl == std::string::npos)
            break;
        begin = nl + 1;
    }
    return lines;
}

} // namespace platform
