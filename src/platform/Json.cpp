#include "platform/Json.h"

#include "platform/TextCase.h"

#include <cctype>
#include <optional>
#include <string>

namespace platform {
namespace {

// Builds the document with the library's own builder and stops the parser at the first
// container that would go past the limit, before that level is built. (The library's
// callback parser could check the depth too, but after every object it walks the whole
// enclosing container: an answer of 60,000 objects in one array took seconds.)
class DepthLimitedBuilder {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

    explicit DepthLimitedBuilder(nlohmann::json& result) : builder_(result) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(nlohmann::json::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
        return builder_.number_float(value, text);
    }
    bool string(std::string& value) { return builder_.string(value); }
    bool binary(nlohmann::json::binary_t& value) { return builder_.binary(value); }
    bool start_object(std::size_t size) {
        Enter();
        return builder_.start_object(size);
    }
    bool key(std::string& value) { return builder_.key(value); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t size) {
        Enter();
        return builder_.start_array(size);
    }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return builder_.parse_error(position, token, error);
    }

private:
    void Enter() {
        if (depth_ >= kProfundidadeMaximaJson)
            throw JsonError("JSON com mais de " + std::to_string(kProfundidadeMaximaJson) + " níveis");
        ++depth_;
    }

    Builder builder_;
    int depth_ = 0;
};

// The code unit of the "\uXXXX" escape at `at`, if one stands there.
std::optional<char32_t> EscapedUnit(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "\\u" || at + 6 > text.size()) return std::nullopt;
    char32_t unit = 0;
    for (const char c : text.substr(at + 2, 4)) {
        const auto digit = static_cast<unsigned char>(c);
        if (!std::isxdigit(digit)) return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(std::isdigit(digit) ? digit - '0' : std::tolower(digit) - 'a' + 10);
    }
    return unit;
}

bool HighSurrogate(std::optional<char32_t> unit) { return unit && *unit >= 0xD800 && *unit < 0xDC00; }
bool LowSurrogate(std::optional<char32_t> unit) { return unit && *unit >= 0xDC00 && *unit < 0xE000; }

std::string MalformedTextAsQuestionMarks(std::string_view text) {
    std::string read;
    read.reserve(text.size());
    bool inString = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            bool valid = false;
            NextCodePoint(text, at, &valid);
            if (valid) read.append(text, start, at - start);
            else read += '?';
        } else if (inString && text[at] == '\\') {
            const auto unit = EscapedUnit(text, at);
            const bool pair = HighSurrogate(unit) && LowSurrogate(EscapedUnit(text, at + 6));
            const bool asciiNext = at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0x80;
            at += pair ? 12 : unit ? 6 : asciiNext ? 2 : 1;
            if (!pair && (HighSurrogate(unit) || LowSurrogate(unit))) read += '?';
            else read.append(text, start, at - start);
        } else {
            if (text[at] == '"') inString = !inString;
            read += text[at++];
        }
    }
    return read;
}

} // namespace

nlohmann::json ParseJsonReadingMalformedTextAsQuestionMarks(std::string_view text) {
    return ParseJson(MalformedTextAsQuestionMarks(text));
}

nlohmann::json ParseJson(std::string_view text) {
    nlohmann::json result;
    DepthLimitedBuilder builder(result);
    try {
        nlohmann::json::sax_parse(text, &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
    return result;
}

} // namespace platform
