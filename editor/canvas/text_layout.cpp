/*
 * Fits text to a width by trying candidates against Canvas::measureText, either shortening a
 * single line or breaking a text into several. Both routines work in the units of that
 * measurement, read the caller's text through views and return strings of their own. They keep no
 * state between calls.
 */
#include "editor/canvas/text_layout.h"

#include <algorithm>

#include "editor/canvas/canvas.h"
#include "text/text_encoding.h"

namespace ktr {

std::string ellipsizeText(std::string_view text, int font, float size, float available)
{
    if (text.empty()) return {};
    if (Canvas::measureText(text, font, size) <= available) return std::string(text);
    std::vector<std::size_t> ends; // byte offset after each code point
    for (std::size_t pos = 0; pos < text.size();) {
        decodeUtf8(text, pos);
        ends.push_back(pos);
    }
    std::string candidate;
    // The whole text is known not to fit, so the search starts one code point shorter: five code
    // points try prefixes of 4, 3, 2 and 1.
    for (std::size_t k = ends.size(); k-- > 1;) {
        std::string_view prefix = text.substr(0, ends[k - 1]);
        while (!prefix.empty() && prefix.back() == ' ') prefix.remove_suffix(1);
        candidate.assign(prefix);
        candidate.append(kEllipsis);
        if (Canvas::measureText(candidate, font, size) <= available) return candidate;
    }
    return std::string(kEllipsis);
}

std::vector<std::string> wrapTextLines(std::string_view text, int font, float size, float available)
{
    std::vector<std::string> lines;
    std::size_t paragraphStart = 0;
    while (true) {
        const std::size_t paragraphEnd = std::min(text.find('\n', paragraphStart), text.size());
        const std::string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        std::string line;
        std::string candidate;
        std::size_t wordStart = 0;
        while (true) {
            const std::size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
            const std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
            if (line.empty()) {
                candidate.assign(word);
            } else {
                candidate = line;
                candidate.push_back(' ');
                candidate.append(word);
            }
            // An empty line accepts any word, so a word wider than available gets a line to itself
            // instead of looping or being split.
            if (!line.empty() && Canvas::measureText(candidate, font, size) > available) {
                lines.push_back(std::move(line));
                line.assign(word);
            } else {
                line.swap(candidate);
            }
            if (wordEnd >= paragraph.size()) break;
            wordStart = wordEnd + 1;
        }
        lines.push_back(std::move(line));
        // After a final newline paragraphStart equals the text size, which gives one more pass
        // with an empty paragraph.
        if (paragraphEnd >= text.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

} // namespace ktr
