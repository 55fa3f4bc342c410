#include "fiscal/DistribuicaoDFe.h"

#include <gtest/gtest.h>

#include <string>

#include "DFeFixture.h"
#include "FakeDistribuicaoDFe.h"
#include "platform/Base64.h"

namespace {

using fakes::GzipBase64;

// The answer of the service as it comes, with the given items.
std::string Resposta(const std::string& lote) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeDistDFeInteresseResponse "
                       "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\"><nfeDistDFeInteresseResult>"
                       "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
                       "<verAplic>1.7.6</verAplic><cStat>138</cStat><xMotivo>Documento localizado</xMotivo>"
                       "<dhResp>2024-03-15T09:30:00-03:00</dhResp><ultNSU>000000000000104</ultNSU>"
                       "<maxNSU>000000000000190</maxNSU><loteDistDFeInt>") +
           lote + "</loteDistDFeInt></retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>"
                  "</soap:Body></soap:Envelope>";
}

std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& conteudo) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudo + "</docZip>";
}

TEST(DistribuicaoDFe, TheRequestNamesTheAuthorAndOneOfTheThreeQueries) {
    struct Caso {
        TAux::TDistrDFeTipo tipo;
        std::string autor, valor, esperado;
    };
    const std::string chave = dfe::Chave("11222333000181", 1, 1234);
    const Caso casos[] = {
        {TAux::tdidfeConsultaUltNSU, "12345678000195", "0",
         "<CNPJ>12345678000195</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
        {TAux::tdidfeConsultaUltNSU, "12345678000195", "000000000000123",
         "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
        {TAux::tdidfeConsultaNSU, "12345678909", "4567", "<CPF>12345678909</CPF><consNSU><NSU>000000000004567</NSU>"},
        {TAux::tdidfeConsultaChave, "12345678000195", chave, "<consChNFe><chNFe>" + chave + "</chNFe></consChNFe>"},
    };
    for (const auto& caso : casos) {
        const std::string mensagem = fiscal::MontaDistDFeInt(2, 52, caso.autor, caso.tipo, caso.valor);
        EXPECT_TRUE(mensagem.starts_with(
            "<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
            "<cUFAutor>52</cUFAutor>"))
            << mensagem;
        EXPECT_NE(mensagem.find(caso.esperado), std::string::npos) << mensagem;
    }
    const std::string envelope = fiscal::EnvelopeDistribuicao("<distDFeInt/>");
    EXPECT_NE(envelope.find("<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"),
              std::string::npos);
    EXPECT_NE(envelope.find("<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
                            "<nfeDadosMsg><distDFeInt/></nfeDadosMsg>"),
              std::string::npos);
}

TEST(DistribuicaoDFe, ValuesThatDoNotFitTheMessageAreRefused) {
    const std::string chave = dfe::Chave("11222333000181", 1, 1234);
    EXPECT_THROW(fiscal::MontaDistDFeInt(1, 52, "12345678000195", TAux::tdidfeConsultaUltNSU, "1234567890123456"),
                 std::invalid_argument);  // 16 digits
    EXPECT_THROW(fiscal::MontaDistDFeInt(1, 52, "12345678000195", TAux::tdidfeConsultaNSU, "12a"), std::invalid_argument);
    EXPECT_THROW(fiscal::MontaDistDFeInt(1, 52, "12345678000195", TAux::tdidfeConsultaChave, chave + "</chNFe>"),
                 std::invalid_argument);
    EXPECT_THROW(fiscal::MontaDistDFeInt(1, 52, "1234", TAux::tdidfeConsultaUltNSU, "0"), std::invalid_argument);
    EXPECT_THROW(fiscal::MontaDistDFeInt(1, 0, "12345678000195", TAux::tdidfeConsultaUltNSU, "0"), std::invalid_argument);
    EXPECT_THROW(fiscal::MontaDistDFeInt(3, 52, "12345678000195", TAux::tdidfeConsultaUltNSU, "0"), std::invalid_argument);
}

TEST(DistribuicaoDFe, NSUsAreNumbersOfUpTo15Digits) {
    EXPECT_EQ(fiscal::NumeroNSU("000000000000104"), 104);
    EXPECT_EQ(fiscal::NumeroNSU("999999999999999"), 999999999999999LL);  // beyond 32 bits
    EXPECT_EQ(fiscal::NumeroNSU(""), -1);
    EXPECT_EQ(fiscal::NumeroNSU("1000000000000000"), -1);
    EXPECT_EQ(fiscal::NumeroNSU("12 3"), -1);
    EXPECT_EQ(fiscal::TextoNSU(999999999999999LL), "999999999999999");
    EXPECT_EQ(fiscal::TextoNSU(7), "000000000000007");
}

TEST(DistribuicaoDFe, UnpackingStopsAtTheLimitAndNamesBrokenContent) {
    const std::string texto(1000, 'x');
    EXPECT_EQ(fiscal::DescompactaGZip(platform::Base64Decode(GzipBase64(texto)), 1000), texto);
    // Ten megabytes of zeros pack into a few kilobytes.
    const std::string bomba = platform::Base64Decode(GzipBase64(std::string(10 * 1024 * 1024, '\0')));
    EXPECT_LT(bomba.size(), 64u * 1024);
    EXPECT_THROW(fiscal::DescompactaGZip(bomba, 1024 * 1024), std::runtime_error);
    const std::string inteiro = platform::Base64Decode(GzipBase64(texto));
    EXPECT_THROW(fiscal::DescompactaGZip(inteiro.substr(0, inteiro.size() / 2), 4096), std::runtime_error);
    EXPECT_THROW(fiscal::DescompactaGZip("not gzip at all", 4096), std::runtime_error);
    EXPECT_THROW(fiscal::DescompactaGZip("", 4096), std::runtime_error);
}

TEST(DistribuicaoDFe, FullDocumentsFillTheSummaryOfTheirKind) {
    const std::string chave = dfe::Chave("44555666000172", 2, 4321);
    const auto retorno = fiscal::LeRespostaDistribuicao(Resposta(
        DocZip("000000000000103", "procNFe_v4.00.xsd", GzipBase64(dfe::ProcNFe(chave))) +
        DocZip("000000000000104", "procEventoNFe_v1.00.xsd", GzipBase64(dfe::ProcEventoNFe(chave)))));
    EXPECT_EQ(retorno.cStat, 138);
    EXPECT_EQ(retorno.ultNSU, "000000000000104");
    EXPECT_EQ(retorno.maxNSU, "000000000000190");
    ASSERT_EQ(retorno.docZip.size(), 2u);

    const auto& nfe = retorno.docZip[0];
    EXPECT_EQ(nfe.erro, "");
    EXPECT_EQ(nfe.schema, fiscal::schprocNFe);
    EXPECT_EQ(fiscal::SchemaDFeToStr(nfe), "schprocNFe");
    EXPECT_EQ(nfe.XML, dfe::ProcNFe(chave));
    EXPECT_EQ(nfe.resDFe.chNFe, chave);
    EXPECT_EQ(nfe.resDFe.CNPJCPF, "44555666000172");
    EXPECT_EQ(nfe.resDFe.xNome, "FORNECEDOR B S/A");
    EXPECT_EQ(nfe.resDFe.IE, "209876543");
    EXPECT_EQ(nfe.resDFe.tpNF, 1);
    EXPECT_DOUBLE_EQ(nfe.resDFe.vNF, 99.90);
    EXPECT_EQ(nfe.resDFe.cSitNFe, "1");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", nfe.resDFe.dhEmi), "12/03/2024 10:00:00");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", nfe.resDFe.dhRecbto), "12/03/2024 10:00:05");

    const auto& evento = retorno.docZip[1];
    EXPECT_EQ(evento.schema, fiscal::schprocEventoNFe);
    EXPECT_EQ(evento.resEvento.chNFe, chave);
    EXPECT_EQ(evento.resEvento.cOrgao, "52");
    EXPECT_EQ(evento.resEvento.CNPJCPF, "44555666000172");
    EXPECT_EQ(evento.resEvento.tpEvento, "110110");
    EXPECT_EQ(evento.resEvento.nSeqEvento, 2);
    EXPECT_EQ(evento.resEvento.xEvento, "Carta de Correcao");
    EXPECT_EQ(evento.resEvento.nProt, "152240000000003");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", evento.resEvento.dhRecbto), "13/03/2024 09:15:04");
    EXPECT_EQ(evento.procEvento.Id, "ID110110" + chave + "02");
    EXPECT_EQ(evento.procEvento.chDFe, chave);
}

TEST(DistribuicaoDFe, AnItemThatCannotBeReadKeepsItsNSUAndItsCause) {
    const std::string chave = dfe::Chave("11222333000181", 1, 1234);
    const auto retorno = fiscal::LeRespostaDistribuicao(
        Resposta(DocZip("000000000000101", "resNFe_v1.01.xsd", "") +
                 DocZip("000000000000102", "resNFe_v1.01.xsd", "@@@") +
                 DocZip("000000000000103", "resEvento_v1.01.xsd", GzipBase64("<resEvento><tpEvento>1")) +
                 DocZip("000000000000104", "resCTe_v1.00.xsd", GzipBase64("<resCTe/>")) +
                 DocZip("000000000000105", "x&#10;&lt;y&gt;_v1", GzipBase64("<a/>")) +
                 DocZip("000000000000106", "resNFe_v1.01.xsd", GzipBase64(dfe::ResNFe(chave)))));
    ASSERT_EQ(retorno.docZip.size(), 6u);
    EXPECT_NE(retorno.docZip[0].erro, "");
    EXPECT_NE(retorno.docZip[1].erro, "");
    EXPECT_NE(retorno.docZip[2].erro, "");
    EXPECT_EQ(retorno.docZip[2].NSU, "000000000000103");
    EXPECT_EQ(retorno.docZip[3].erro, "");
    EXPECT_EQ(retorno.docZip[3].schema, fiscal::schOutro);
    EXPECT_EQ(fiscal::SchemaDFeToStr(retorno.docZip[3]), "schresCTe");
    EXPECT_EQ(fiscal::SchemaDFeToStr(retorno.docZip[4]), "schxy");  // a name from outside, letters and digits only
    EXPECT_EQ(retorno.docZip[5].erro, "");
    EXPECT_EQ(retorno.docZip[5].resDFe.chNFe, chave);
    EXPECT_EQ(retorno.docZip[5].resDFe.xNome, "FORNECEDOR A LTDA");
    EXPECT_EQ(retorno.docZip[5].resDFe.cSitNFe, "1");
}

TEST(DistribuicaoDFe, OneAnswerUnpacksToAtMost64Megabytes) {
    // Each item unpacks to 10 MB: the seventh would pass the answer's limit.
    const std::string cheio = GzipBase64(std::string(fiscal::kMaxItemDFeBytes, ' '));
    std::string lote;
    for (int i = 1; i <= 7; ++i) lote += DocZip(dfe::NSU(i), "outro_v1.00.xsd", cheio);
    const auto retorno = fiscal::LeRespostaDistribuicao(Resposta(lote));
    ASSERT_EQ(retorno.docZip.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(retorno.docZip[i].erro, "") << i;
    EXPECT_NE(retorno.docZip[6].erro, "");
    EXPECT_TRUE(retorno.docZip[6].XML.empty());

    const std::string grande = GzipBase64(std::string(fiscal::kMaxItemDFeBytes + 1, ' '));
    EXPECT_NE(fiscal::LeRespostaDistribuicao(Resposta(DocZip("1", "outro", grande))).docZip[0].erro, "");
}

TEST(DistribuicaoDFe, AnAnswerThatIsNoDistributionAnswerIsRefused) {
    EXPECT_THROW(fiscal::LeRespostaDistribuicao("<html>Service Unavailable</html>"), fiscal::XmlError);
    EXPECT_THROW(fiscal::LeRespostaDistribuicao("not xml"), fiscal::XmlError);
}

} // namespace
