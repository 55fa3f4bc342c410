#include <gtest/gtest.h>

#include "foundation/uAux.h"

namespace {

// The ordinals are what the databases and the parameter store hold.
TEST(TAuxTest, StoredEnumerationsKeepTheirOrdinals) {
    const std::vector<std::pair<int, int>> casos = {
        {TAux::fontipFixo, 0}, {TAux::fontipCelular, 1}, {TAux::fontip0800, 2}, {TAux::fontipWhatsapp, 3},
        {TAux::fontipOutro, 4},
        {TAux::fonfunNenhum, 0}, {TAux::fonfunSMS, 1}, {TAux::fonfunWhatsapp, 2}, {TAux::fonfunWhatsappSuporte, 3},
        {TAux::fonfunWhatsappSuporteContador, 4}, {TAux::fonfunWhatsappSuporteResumoDiarioQtdMinEstoque, 5},
        {TAux::fonfunWhatsappSuporteResumoDiarioPedidosVenda, 6}, {TAux::fonfunWhatsappSuporteMovimentacaoEstoqueDia, 7},
        {TAux::fonfunWhatsappSuportePermissaoVerificada, 8}, {TAux::fonfunWhatsappSuportePermissaoConcedida, 9},
        {TAux::fonfunWhatsappSuporteOperacaoLimiteDesconto, 10},
        {TAux::fonfunWhatsappSuportePedidoVendaLimiteDesconto, 11},
        {TAux::apiNenhuma, 0}, {TAux::apiBrelix, 1}, {TAux::apiConnectZap, 2}, {TAux::apiWhatsappGW, 3},
        {TAux::apiGoogleFCM, 4}, {TAux::apiReceitaWS, 5},
        {TAux::hmHead, 0}, {TAux::hmGet, 1}, {TAux::hmPost, 2}, {TAux::hmOptions, 3}, {TAux::hmTrace, 4},
        {TAux::hmPut, 5}, {TAux::hmDelete, 6}, {TAux::hmConnect, 7}, {TAux::hmPatch, 8},
        {TAux::DowModTodos, 0}, {TAux::DowModRede, 1}, {TAux::DowModHTTP, 2}, {TAux::DowModNavegador, 3},
        {TAux::tdidfeConsulta, 0}, {TAux::tdidfeConsultaUltNSU, 1}, {TAux::tdidfeConsultaNSU, 2},
        {TAux::tdidfeConsultaChave, 3},
        {TAux::racNenhum, 0}, {TAux::racExibir, 1}, {TAux::racImprimir, 2}, {TAux::racEnviarEmail, 3},
        {TAux::racEnviarWhatsapp, 4}, {TAux::racGerarPDF, 5}, {TAux::racGerarXLS, 6},
        {TAux::msgTexto, 0}, {TAux::msgArquivo, 1},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) EXPECT_EQ(casos[i].first, casos[i].second) << "case " << i;
}

TEST(TAuxTest, TheExecutablesAreListedInTheOrderTheirReadersWalk) {
    EXPECT_EQ(TAux::FExecList, (std::array<std::string, 6>{"Doravel.exe", "Quenbrat.exe", "Tivoraxe.exe",
                                                           "BrelixSvcArquivo.exe", "BrelixSvcBackup.exe",
                                                           "BrelixSvcRegistro.exe"}));
}

TEST(TAuxTest, AppendingGrowsTheListByOneAndKeepsWhatWasThere) {
    TAux::TPesEmails emails;
    TPesEmailsAdd(emails, 1, 10, "a@b.com", "principal");
    TPesEmailsAdd(emails, 2, 10, "c@d.com", "");
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(emails[0].Endereco, "a@b.com");
    EXPECT_EQ(emails[1].IdPesEmail, 2);

    TAux::TEnderecos enderecos;
    TAux::TMunicipio municipio{5300108, "Brasília", {53, "Distrito Federal", "DF"}};
    TEnderecosAdd(enderecos, 7, 1, municipio, {1058, "Brasil"}, "Rua A", "10", "Sala 2", "Centro");
    ASSERT_EQ(enderecos.size(), 1u);
    EXPECT_EQ(enderecos[0].Logradouro, "Rua A");
    EXPECT_EQ(enderecos[0].Bairro, "Centro");
    EXPECT_EQ(enderecos[0].Municipio.Estado.UF, "DF");
    EXPECT_EQ(enderecos[0].Pais.Pais, "Brasil");

    TAux::TArquivos arquivos;
    TArquivosAdd(arquivos, "a.zip", "/x/", "QUJD", "1.0.0.1", platform::TDateTime{45000.5});
    EXPECT_EQ(arquivos[0].File64, "QUJD");
    EXPECT_EQ(arquivos[0].Versao, "1.0.0.1");
}

TEST(TAuxTest, AFixedLinePhoneKeepsOnlyTheDigitsOfTheStoredNumber) {
    TAux::TPesFones fones;
    TPesFonesAdd(fones, 1, 2, "(61) 3344-5566", "loja", TAux::fontipFixo, "55", "61");
    TPesFonesAdd(fones, 3, 2, "(61) 9 8877-6655", "zap", TAux::fontipWhatsapp, "55", "61");
    ASSERT_EQ(fones.size(), 2u);
    EXPECT_EQ(fones[0].Numero, "6133445566");
    EXPECT_EQ(fones[0].NumeroOrigem, "(61) 3344-5566");
    EXPECT_EQ(fones[0].NumeroMascara, fones[0].Numero);
    EXPECT_EQ(fones[1].Numero, "556188776655");
    EXPECT_EQ(fones[1].Descricao, "zap");
}

} // namespace
