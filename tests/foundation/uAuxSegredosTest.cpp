#include <gtest/gtest.h>

#include "foundation/uAux.h"

#include <nlohmann/json.hpp>

#include "SegredosDeTeste.h"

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
        {R"({"chave":"c1","chaveNFe":"3519","privateKey":"-----BEGIN"})",
         R"({"chave":"***","chaveNFe":"3519","privateKey":"***"})"},
        {R"({"pwd":["a1", "b2"],"tokens":[[1,{"t":"x"}]],"ids":[1,2]})",
         R"({"pwd":["***", "***"],"tokens":[["***",{"***":"***"}]],"ids":[1,2]})"},
        {"http://h/x?token=abc&id=7&pwd=9", "http://h/x?token=***&id=7&pwd=***"},
        {"user=ana&password=s3&x=", "user=ana&password=***&x="},
        {"=Erro: HTTP/1.1 404 Not Found;", "=Erro: HTTP/1.1 404 Not Found;"},
        {"", ""},
    };
    for (const auto& [texto, esperado] : casos) EXPECT_EQ(MascaraSegredos(texto), esperado) << texto;
}

TEST(MascaraSegredos, ARegisteredSecretIsMaskedInEveryFormItTravelsIn) {
    const std::string segredo = R"(Ab"c/d\e 'f)";  // quote, slash, backslash, space, apostrophe
    RegistraSegredo(segredo);
    RegistraSegredo("x9z");  // too short to be told from ordinary text
    RegistraSegredo("");
    const std::pair<std::string, std::string> casos[] = {
        {"senha do banco " + segredo + ".", "senha do banco ***."},
        {R"({"nome":"Ab\"c/d\\e 'f"})", R"({"nome":"***"})"},
        {R"({"nome":"Ab\"c\/d\\e 'f"})", R"({"nome":"***"})"},
        // A JSON text that the server echoes back inside a string.
        {R"({"eco":"{\"nome\":\"Ab\\\"c/d\\\\e 'f\"}"})", R"({"eco":"{\"nome\":\"***\"}"})"},
        {"http://h/x?u=Ab%22c%2Fd%5Ce%20%27f&id=1", "http://h/x?u=***&id=1"},
        {"UPDATE T SET S = 'Ab\"c/d\\e ''f'", "UPDATE T SET S = '***'"},
        {"x9z e x9za ficam", "x9z e x9za ficam"},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(MascaraSegredos(texto), esperado) << texto;
        EXPECT_EQ(MascaraSegredosRegistrados(texto).value_or(texto).find(segredo), std::string::npos) << texto;
    }
    EXPECT_FALSE(MascaraSegredosRegistrados("nada a mascarar"));
}

TEST(MascaraSegredos, EverySecretKindIsMaskedInEverySpellingOfItsCharacters) {
    for (const auto& segredo : testsupport::SegredosDeTeste()) RegistraSegredo(segredo.valor);
    for (const auto& segredo : testsupport::SegredosDeTeste())
        for (const auto& grafia : testsupport::Grafias(segredo.valor))
            EXPECT_EQ(MascaraSegredosRegistrados("antes " + grafia.texto + " depois"), "antes *** depois")
                << segredo.tipo << ", " << grafia.nome << ": " << grafia.texto;
}

TEST(MascaraSegredos, SpellingsAreMatchedCharacterByCharacterAndNothingElseIsMasked) {
    const std::string segredo = "Ab/é 'c\td";
    RegistraSegredo(segredo);
    RegistraSegredo("Zz9 Zz9");
    const auto json = [](const std::string& texto) {
        const std::string escrito = nlohmann::json(texto).dump();
        return escrito.substr(1, escrito.size() - 2);
    };
    const std::pair<std::string, std::string> casos[] = {
        // Each character in a spelling of its own.
        {R"(x Ab%2F\u00E9+''c\u0009d y)", "x *** y"},
        {R"(Ab\/%C3%a9\u0020\u0027c%09d)", "***"},
        // Escaped three times: an echo of an echo, quoted into SQL.
        {"'" + json(json(json(segredo))) + "'", "'***'"},
        // Inside a word, and twice in a row.
        {"xx" + segredo + segredo + "yy", "xx******yy"},
        {"Zz9+Zz9 e Zz9%20Zz9", "*** e ***"},
        {"Ab/é 'c\tdd", "***d"},
        // A character too few, an escape of another character, a cut-off escape, a
        // shorter text: all stay.
        {"Ab/é 'cd", "Ab/é 'cd"},
        {R"(Ab\u002e\u00e9 'c\td)", R"(Ab\u002e\u00e9 'c\td)"},
        {R"(Ab\/\u00e 'c\td)", R"(Ab\/\u00e 'c\td)"},
        {"Zz9 Z", "Zz9 Z"},
        {R"(C:\Pasta\%20\\arquivo '' % + \u)", R"(C:\Pasta\%20\\arquivo '' % + \u)"},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(MascaraSegredosRegistrados(texto).value_or(texto), esperado) << texto;
}

// A long run of backslashes or percent signs is passed over at once: no writing of a
// character begins with more of them than its deepest escapes need. Writings that start
// inside a run, with as many as that, are still found.
TEST(MascaraSegredos, WritingsThatStartInsideALongRunOfEscapesAreFound) {
    RegistraSegredo("Zz9 Zz9");
    RegistraSegredo(R"(\\srv\dados)");
    const std::string barras(20, '\\'), percentuais(20, '%');
    const std::pair<std::string, std::string> casos[] = {
        // "Z" escaped three times, its "u" too: seven backslashes before the first letter.
        {barras + R"(\\\\\\\u00750075005Az9 Zz9 fim)", barras + "*** fim"},
        // "Z" percent-encoded three times: three percent signs before the first digit.
        {percentuais + "%%%33%35Az9 Zz9 fim", percentuais + "*** fim"},
        {barras + "Zz9 Zz9" + percentuais, barras + "***" + percentuais},
        // Each leading backslash of a secret written by up to eight.
        {barras + barras + R"(\\srv\dados fim)", std::string(26, '\\') + "*** fim"},
        {barras + percentuais + barras, barras + percentuais + barras},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(MascaraSegredosRegistrados(texto).value_or(texto), esperado) << texto;
}

// A peer may echo a secret in another letter case, with its accented letters decomposed
// (a base letter and a combining mark, NFD) or composed, and may cut it short. Every such
// spelling is masked, each character in any of its encodings too; a value that ends
// inside the secret's first six characters or more keeps none of them.
TEST(MascaraSegredos, ASecretIsFoundInEveryLetterCaseFormAndCut) {
    RegistraSegredo("Ké9Lmé4Rtj");
    RegistraSegredo("Ne\xCC\x81" "ctar7q");  // registered decomposed
    const std::pair<std::string, std::string> casos[] = {
        {"a KÉ9LMÉ4RTJ b", "a *** b"},
        {"a ké9lmé4rtj b", "a *** b"},
        {"a Ke\xCC\x81" "9Lme\xCC\x81" "4Rtj b", "a *** b"},
        {"a KE\xCC\x81" "9LmÉ4rtJ b", "a *** b"},
        {R"(a kE\u03019lM\u00C94RTJ b)", "a *** b"},
        {"a Ke%CC%81" "9LME%cc%81" "4rtj b", "a *** b"},
        {"a NÉCTAR7Q b", "a *** b"},
        {"a ne\xCC\x81" "ctar7q b", "a *** b"},
        // Cut short where a value ends: the text's end or what is no letter or digit.
        {"a Ké9Lmé4R", "a ***"},
        {"a KÉ9LMÉ;", "a ***;"},
        {"'\"Ke\xCC\x81" "9lmé4'", "'\"***'"},
        {"a KÉ9LMÉ4RTJ", "a ***"},
        // Fewer than six characters, a text that goes on with a letter or digit, another
        // letter: all stay.
        {"a Ké9Lm", "a Ké9Lm"},
        {"a Ké9Lmé4Rx", "a Ké9Lmé4Rx"},
        {"a Ké9Lmé47", "a Ké9Lmé47"},
        {"a Ké9Lme4Rtj b", "a Ké9Lme4Rtj b"},
        {"a Ké9Lme\xCC\x80" "4Rtj b", "a Ké9Lme\xCC\x80" "4Rtj b"},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(MascaraSegredosRegistrados(texto).value_or(texto), esperado) << texto;
    EXPECT_EQ(MascaraSegredosRegistradosAte("a Ké9Lmé4Rtj b", 4), "a ***");  // a cut across the secret
}

} // namespace
