#include "platform/Json.h"

#include <string>

namespace platform {

nlohmann::json ParseJson(std::string_view text) {
    // The parser itself keeps its own stack; the callback stops it at the first container
    // that would go past the limit, before that level is built.
    const nlohmann::json::parser_callback_t limite = [](int depth, nlohmann::json::parse_event_t event,
                                                        nlohmann::json&) {
        const bool abre = event == nlohmann::json::parse_event_t::object_start ||
                          event == nlohmann::json::parse_event_t::array_start;
        if (abre && depth >= kProfundidadeMaximaJson)
            throw JsonError("JSON com mais de " + std::to_string(kProfundidadeMaximaJson) + " níveis");
        return true;
    };
    try {
        return nlohmann::json::parse(text, limite);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

} // namespace platform
