#include "platform/Json.h"

#include <gtest/gtest.h>

#include <string>

using platform::JsonError;
using platform::kProfundidadeMaximaJson;
using platform::ParseJson;

namespace {

// `levels` arrays one inside the other, the innermost holding 1.
std::string Aninhado(int levels, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "1";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

} // namespace

TEST(ParseJson, NestingUpToTheLimitIsReadAndDeeperIsRefused) {
    struct Case { const char* what; std::string text; bool accepted; };
    const Case cases[] = {
        {"flat", R"({"a":[1,2,{"b":null}]})", true},
        {"arrays at the limit", Aninhado(kProfundidadeMaximaJson), true},
        {"arrays one past the limit", Aninhado(kProfundidadeMaximaJson + 1), false},
        {"objects one past the limit", Aninhado(kProfundidadeMaximaJson + 1, R"({"a":)", "}"), false},
        {"a hundred thousand levels", Aninhado(100000), false},
        {"unclosed", "[[1]", false},
        {"not JSON", "<html>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(ParseJson(c.text)) << c.what;
        } else {
            EXPECT_THROW(ParseJson(c.text), JsonError) << c.what;
        }
    }
}

TEST(ParseJson, TheRefusalNamesTheLimit) {
    try {
        ParseJson(Aninhado(100000));
        FAIL() << "accepted";
    } catch (const JsonError& e) {
        EXPECT_EQ(std::string(e.what()), "JSON com mais de " + std::to_string(kProfundidadeMaximaJson) + " níveis");
    }
}

TEST(ParseJson, BuildsTheSameDocumentAsTheLibrarysParser) {
    const char* const texts[] = {
        R"([{"numero":"11987654321","whatsapp":1},{"numero":"11912345678","whatsapp":0},{},[]])",
        R"({"a":{"b":{"c":[1,-2,3.5e10,18446744073709551615,true,false,null]}},"a2":"\u00e7\u00e3o \"x\""})",
        R"({"chave":1,"chave":2})",
        R"("só um texto")",
        R"(  42  )",
    };
    for (const char* text : texts) EXPECT_EQ(ParseJson(text), nlohmann::json::parse(text)) << text;
}

// Malformed text of any kind reads as "?", as a stray byte does; everything well formed
// reads as ParseJson reads it, an escaped backslash before "ud800" and a valid pair included.
TEST(ParseJson, MalformedTextOfAPeerReadsAsQuestionMarks) {
    struct Case { const char* what; std::string text, value; };
    const Case cases[] = {
        {"stray byte", "\"a\x80z\"", "a?z"},
        {"overlong forms", "\"\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF\"", "???"},
        {"surrogates in UTF-8", "\"\xED\xA0\x80\xED\xB0\x80\"", "??"},
        {"past U+10FFFF", "\"\xF4\x90\x80\x80\"", "?"},
        {"escaped high surrogate alone", R"("a\ud800b")", "a?b"},
        {"escaped low surrogate alone", R"("\uDC00")", "?"},
        {"two high surrogates", R"("\ud800\uD800\ude00")", "?\U00010200"},
        {"a high surrogate at the end", R"("\ud800")", "?"},
        {"escaped pair", R"("\ud83d\ude00")", "\U0001F600"},
        {"escaped backslash before ud800", R"("\\ud800")", "\\ud800"},
        {"well formed", "\"São \\u00e9\\\"\"", "São é\""},
    };
    for (const auto& c : cases) {
        const auto read = platform::ParseJsonReadingMalformedTextAsQuestionMarks(R"({"text":)" + c.text + "}");
        EXPECT_EQ(read.at("text").get<std::string>(), c.value) << c.what;
    }
    EXPECT_THROW(ParseJson("\"\xC0\xAF\""), JsonError) << "malformed text is refused where it is not read as \"?\"";
    EXPECT_THROW(platform::ParseJsonReadingMalformedTextAsQuestionMarks(R"({"text":"\ud800)"), JsonError);
}
