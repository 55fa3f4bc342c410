#include <gtest/gtest.h>

#include "foundation/uAux.h"

namespace {

TEST(MascaraSegredos, SecretValuesAreMaskedAndEverythingElseKept) {
    const std::pair<const char*, const char*> casos[] = {
        {R"({"apikey":"abc","phone_number":"5561"})", R"({"apikey":"***","phone_number":"5561"})"},
        {R"({ "Api_Key" : "a\"b\\", "x": 1 })", R"({ "Api_Key" : "***", "x": 1 })"},
        {R"({"access_token":"t","refreshToken":"r","senhaUsuario":"s"})",
         R"({"access_token":"***","refreshToken":"***","senhaUsuario":"***"})"},
        {R"({"password": 12345, "pin": 7})", R"({"password": "***", "pin": 7})"},
        {R"({"token": {"a": 1}})", R"({"token": {"a": 1}})"},  // only plain values are secrets
        {R"({"message_body":"apikey"})", R"({"message_body":"apikey"})"},
        {R"({"keyword":"ok","key":"k"})", R"({"keyword":"ok","key":"***"})"},
        {"http://h/x?token=abc&id=7&pwd=9", "http://h/x?token=***&id=7&pwd=***"},
        {"user=ana&password=s3&x=", "user=ana&password=***&x="},
        {"=Erro: HTTP/1.1 404 Not Found;", "=Erro: HTTP/1.1 404 Not Found;"},
        {"", ""},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(MascaraSegredos(texto), esperado) << texto;
}

} // namespace
