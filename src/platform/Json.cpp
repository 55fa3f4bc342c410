#include "platform/Json.h"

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

} // namespace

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
