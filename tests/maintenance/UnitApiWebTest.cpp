#include "maintenance/UnitApiWeb.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConexoesFixture.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"

TEST(ApiWebMensagens, MemberNamesFollowTheFieldNames) {
    const std::pair<const char*, const char*> casos[] = {
        {"FCodigo", "codigo"}, {"FIdwRequisicao", "idwRequisicao"}, {"FURL", "uRL"}, {"FCNPJ", "cNPJ"}, {"F", ""},
    };
    for (const auto& [campo, membro] : casos) EXPECT_EQ(TJsonDTO::NomeMembro(campo), membro) << campo;

    TConteudoAtualizaSistema atualiza;
    atualiza.FArquivo = "Doravel.exe";
    atualiza.FVersao = "1.2.3.4";
    EXPECT_EQ(atualiza.AsJson(), R"({"arquivo":"Doravel.exe","versao":"1.2.3.4","uRL":""})");
    TConteudoSolicitaToken token;
    EXPECT_EQ(token.AsJson(), R"({"cNPJ":"","token":""})");
    TConteudoWhatsappSuporte suporte;
    EXPECT_EQ(suporte.AsJson(), R"({"fone":"","texto":""})");
    TConteudoResposta resposta;
    EXPECT_EQ(resposta.AsJson(), R"({"codigo":"","mensagem":"","conteudo":"","idwRequisicao":0})");
}

TEST(ApiWebMensagens, ReadingMatchesMembersWithoutRegardToCase) {
    TConteudoResposta resposta;
    resposta.FMensagem = "mantida";
    resposta.FromJson(R"({"CODIGO":"006","Conteudo":"{\"a\":1}","IdwRequisicao":77,"outro":[1,{"x":2}]})");
    EXPECT_EQ(resposta.FCodigo, "006");
    EXPECT_EQ(resposta.FConteudo, R"({"a":1})");
    EXPECT_EQ(resposta.FIdwRequisicao, 77);
    EXPECT_EQ(resposta.FMensagem, "mantida");

    TConteudoAtualizaSistema atualiza;
    atualiza.FromJson(R"({"arquivo":"Doravel.exe","versao":12345,"url":"http://x/y.zip"})");
    EXPECT_EQ(atualiza.FVersao, "12345");
    EXPECT_EQ(atualiza.FURL, "http://x/y.zip");
}

TEST(ApiWebMensagens, TextsThatAreNotSuchAnObjectRaise) {
    const std::string profundo = std::string(100000, '[') + std::string(100000, ']');
    const std::string cases[] = {
        "",
        "nada",
        "[1,2]",
        R"({"codigo":{"x":1}})",
        R"({"idwRequisicao":"12"})",
        R"({"idwRequisicao":4294967296})",
        R"({"codigo":"006","conteudo":)" + profundo + "}",
        profundo,
    };
    for (const auto& texto : cases) {
        TConteudoResposta resposta;
        EXPECT_ANY_THROW(resposta.FromJson(texto)) << texto.substr(0, 40);
    }
}

TEST(ApiWebMensagens, EnvelopeIsOneLineWithEveryTextEscaped) {
    TApiWeb api;
    api.FVersao = "1000";
    api.FToken = R"(a"b\c)";
    api.FCNPJ = "12345678000195";
    api.FComando = TApiWeb::cmdAtualizaSistema;
    api.FConteudo = "0a1b";
    EXPECT_EQ(api.Envelope(),
              R"({  "IdcRequisicao": 0,  "IdwRequisicao": 0,  "Versao": "1000",  "Token": "a\"b\\c",  )"
              R"("CNPJ": "12345678000195",  "Comando": "cmdAtualizaSistema",  "Resposta": "",  "Mensagem": "",  )"
              R"("Conteudo": "0a1b" } )");

    api.FToken = "\"}, \"Comando\": \"cmdRecebeWebHook\r\n";
    const auto lido = nlohmann::ordered_json::parse(api.Envelope());
    EXPECT_EQ(lido.size(), 9u);
    EXPECT_EQ(lido["Token"], api.FToken);
    EXPECT_EQ(lido["Comando"], "cmdAtualizaSistema");
}

TEST(ApiWebMensagens, CommandNames) {
    const std::pair<TApiWeb::TComando, const char*> casos[] = {
        {TApiWeb::cmdNenhum, "cmdNenhum"},
        {TApiWeb::cmdSolicitaToken, "cmdSolicitaToken"},
        {TApiWeb::cmdWhatsappSuporte, "cmdWhatsappSuporte"},
        {TApiWeb::cmdAtualizaSistema, "cmdAtualizaSistema"},
        {TApiWeb::cmdRecebeWebHook, "cmdRecebeWebHook"},
        {static_cast<TApiWeb::TComando>(1), ""},
    };
    for (const auto& [comando, nome] : casos) EXPECT_EQ(TApiWeb::ComandoToStr(comando), nome);
    EXPECT_EQ(static_cast<int>(TApiWeb::cmdAtualizaSistema), 4);
    EXPECT_EQ(static_cast<int>(TApiWeb::wesOutro), 4);
}

TEST(ApiWebMensagens, ContentIsDecipheredWithTheKeyOfTheInstallation) {
    testsupport::TestInstallation instalacao;
    GravaParametroIni("CREDENCIAIS", "ApiWebChave", "q7w2e9r4ty");
    TApiWeb api;
    api.FConteudo = CriptografaByte("q7w2e9r4ty", R"({"arquivo":"Doravel.exe"})");
    EXPECT_EQ(api.ConteudoJson(), R"({"arquivo":"Doravel.exe"})");
}
