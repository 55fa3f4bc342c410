#pragma once
// JSON from peers (the runtime library's JSON object model): parsed without recursion
// and with a bound on nesting, so that an answer nested thousands of levels deep is
// refused as malformed instead of exhausting the stack later, when it is copied, compared
// or written out.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace platform {

// Arrays and objects nested deeper than this are refused; the suite's messages need a
// handful of levels.
inline constexpr int kProfundidadeMaximaJson = 128;

// The text is not JSON, or nests more than kProfundidadeMaximaJson levels.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one JSON text; throws JsonError with the cause.
nlohmann::json ParseJson(std::string_view text);
// ParseJson of a peer's answer whose malformed text reads as "?", as a stray byte would:
// each malformed UTF-8 character (NextCodePoint: an overlong form or a surrogate too) and
// each escaped surrogate without its pair ("\ud800"). Such text in a member nothing reads
// does not cost the members that are read.
nlohmann::json ParseJsonReadingMalformedTextAsQuestionMarks(std::string_view text);

} // namespace platform
