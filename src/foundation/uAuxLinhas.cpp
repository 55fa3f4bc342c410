// Wrap-and-fill and split of texts (uAux).
#include "foundation/uAux.h"

#include "platform/Text.h"
#include "platform/TextCase.h"

#include <string_view>

namespace {

bool IsBreakChar(char32_t c) { return c == U' ' || c == U'-' || c == U'\t'; }
bool IsQuote(char32_t c) { return c == U'\'' || c == U'"'; }

// One line without CR LF. A line is broken only when a character would take it past
// `width`, after the last break character that keeps it within the width, never after
// the break characters that begin it; a line that fits exactly stays whole, a quoted
// passage is never broken and a longer word goes whole.
void WrapLine(std::string_view line, size_t width, std::vector<std::string>& lines) {
    size_t start = 0;
    size_t chars = 0;
    bool wordSeen = false;
    size_t breakAt = std::string_view::npos;
    size_t charsAtBreak = 0;
    char32_t quote = 0;
    for (size_t position = 0; position < line.size();) {
        const size_t before = position;
        const char32_t c = platform::NextCodePoint(line, position);
        ++chars;
        if (!quote && chars > width && breakAt != std::string_view::npos) {
            lines.emplace_back(line.substr(start, breakAt - start));
            start = breakAt;
            chars -= charsAtBreak;
            // Between the break and this character lie only non-break characters.
            wordSeen = before > breakAt;
            breakAt = std::string_view::npos;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (IsQuote(c)) {
            quote = c;
        } else if (IsBreakChar(c) && wordSeen) {
            breakAt = position;
            charsAtBreak = chars;
        }
        wordSeen = wordSeen || !IsBreakChar(c);
    }
    if (start < line.size() || start == 0) lines.emplace_back(line.substr(start));
}

} // namespace

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : Strings) text += line + LineBreak;
    return text;
}

TStringList CompletaString(const std::string& FText, const std::string& FChar, int FLength, bool FRight,
                           bool FNoLineBreak) {
    TStringList result;
    if (FNoLineBreak) result.LineBreak.clear();
    std::string text = FText;
    try {
        const bool blank = platform::TrimRight(text).empty();
        text = blank ? std::string(1, '-') : std::string(FRight ? platform::TrimRight(text) : platform::TrimLeft(text));

        const size_t width = FLength > 0 ? static_cast<size_t>(FLength) : 0;
        std::vector<std::string> lines;
        for (const std::string& trecho : SplitStringAux("\r\n", text, 0)) WrapLine(trecho, width, lines);

        // Widths count characters, not the bytes of their UTF-8 form.
        for (std::string& line : lines) {
            const long long missing =
                static_cast<long long>(FLength) - static_cast<long long>(platform::CharCount(FRight ? platform::TrimRight(line) : platform::TrimLeft(line)));
            std::string fill;
            if (FChar.size() == 1 && missing > 0) fill.assign(static_cast<size_t>(missing), FChar.front());
            else for (long long i = 0; i < missing; ++i) fill += FChar;
            result.Strings.push_back(FRight ? line + fill : fill + line);
        }
    } catch (...) {
        if (result.Strings.empty()) result.Strings.push_back(text);
    }
    return result;
}

TAux::TArrayOfString SplitStringAux(const std::string& FSeparator, const std::string& FString, int FMax) {
    TAux::TArrayOfString trechos;
    if (FString.empty() || FMax < 0) return trechos;
    if (FSeparator.empty()) return {FString};
    size_t start = 0;
    for (size_t found = FString.find(FSeparator); found != std::string::npos;
         found = FString.find(FSeparator, start)) {
        trechos.push_back(FString.substr(start, found - start));
        start = found + FSeparator.size();
        if (FMax > 0 && static_cast<int>(trechos.size()) == FMax) return trechos;
    }
    trechos.push_back(FString.substr(start));
    return trechos;
}
