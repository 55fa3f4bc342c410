// The one-off request by last NSU, by NSU or by access key, and the checks around the
// downloads folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DFeFixture.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using dfe::Item;
using dfe::NSU;
using dfe::Pagina;

const std::string kChave = dfe::Chave("44555666000172", 2, 4321);

using DFeConsultaChave = DFeFixture;

TEST_F(DFeConsultaChave, AFullDocumentAskedByItsKeyIsArchivedAndTheAnswerRecorded) {
    fakes::PaginaDFe pagina = Pagina(0, 0, {Item(345, "procNFe_v4.00.xsd", dfe::ProcNFe(kChave))});
    pagina.xMotivo = "Documento localizado para d'Ávila";
    servico.Responde({pagina});
    auto modulo = Modulo();
    MarcaLog();
    EXPECT_TRUE(modulo->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsultaChave, kChave, ""));
    const auto pedidos = servico.Pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].tipo, "consChNFe");
    EXPECT_EQ(pedidos[0].valor, kChave);
    EXPECT_EQ(modulo->FDFeRetornoCod, 138);
    EXPECT_EQ(modulo->FDFeRetornoTxt, "Documento localizado para d'Ávila");
    EXPECT_EQ(modulo->FDFeRetornoErro, "");
    ASSERT_GT(modulo->FDFeRetornoId, 0);
    auto linha = Abre("SELECT * FROM DFE_CONSULTA WHERE ID_DFECONSULTA = " + std::to_string(modulo->FDFeRetornoId));
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("TIPO").AsInteger(), 3);
    EXPECT_EQ(linha->FieldByName("CHAVE").AsString(), kChave);
    EXPECT_EQ(linha->FieldByName("CUF").AsInteger(), 52);
    EXPECT_EQ(linha->FieldByName("CNPJ").AsString(), dfe::kCNPJEmpresa);
    EXPECT_EQ(linha->FieldByName("RETORNO_COD").AsInteger(), 138);
    EXPECT_EQ(linha->FieldByName("RETORNO_TXT").AsString(), "Documento localizado para d'Ávila");
    EXPECT_TRUE(linha->FieldByName("NSU_ULTIMO").IsNull());
    EXPECT_EQ(Arquivado(kChave), dfe::ProcNFe(kChave));
    const std::string arquivo = Documentos() + "LOJA EXEMPLO LTDA/Terceiros/2024/03/12/" + kChave + "-nfe.xml";
    EsperaLinhas({"ComandoDFeDistribuicaoConsulta:", "-Tipo consulta = tdidfeConsultaChave;",
                  "-Chave = " + kChave + ";", "-NSU = ;", "-Prepara: Dados da requisição;", "-UFAutor = 52;",
                  "-CNPJCPF = " + std::string(dfe::kCNPJEmpresa) + ";", "-Prepara: Componente de requisição;",
                  "-Executa: Registro de execução da consulta;", "-Executa: Requisição de consulta DFe;",
                  "-DFeRetornoCod = 138;", "-DFeRetornoTxt = Documento localizado para d'Ávila;",
                  "-DFeRetornoErro = ;", "-Executa: Registro do retorno da requisição;",
                  "-Retorno = 138-Documento localizado para d'Ávila;", "-Arquivo = " + arquivo + ";",
                  "-XML arquivado = " + kChave + ";", "ComandoDFeDistribuicaoConsulta = OK;"});
    EXPECT_TRUE(LogNovo().ends_with("ComandoDFeDistribuicaoConsulta\r\n"));
    SemSenhaNoLog();
}

TEST_F(DFeConsultaChave, AnNSUWhoseItemIsOnlyASummaryLeavesNoFileToArchive) {
    servico.Responde({Pagina(345, 400, {Item(345, "resNFe_v1.01.xsd", dfe::ResNFe(kChave))})});
    MarcaLog();
    EXPECT_FALSE(Modulo()->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsultaNSU, "", "345"));
    ASSERT_EQ(servico.Pedidos().size(), 1u);
    EXPECT_EQ(servico.Pedidos()[0].tipo, "consNSU");
    EXPECT_EQ(servico.Pedidos()[0].valor, NSU(345));
    EsperaLinhas({"-Retorno = 138-", "=Download do DFe não realizado ou arquivo não encontrado. Verifique as "
                                     "configurações do sistema e diretório de download;"});
    EXPECT_EQ(Arquivado(kChave), "<ausente>");
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE TIPO = 2 AND RETORNO_COD = 138"), 1);
}

TEST_F(DFeConsultaChave, ARequestThatRaisesKeepsNoStatusOfTheAnswerBeforeIt) {
    servico.Responde({Pagina(0, 0, {Item(345, "procNFe_v4.00.xsd", dfe::ProcNFe(kChave))})});
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsultaChave, kChave, ""));
    ServicoFora();
    MarcaLog();
    EXPECT_FALSE(modulo->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsultaUltNSU, "", "0"));
    EXPECT_EQ(modulo->FDFeRetornoCod, 0);
    EXPECT_EQ(modulo->FDFeRetornoTxt, "");
    EXPECT_NE(modulo->FDFeRetornoErro, "");
    auto linha = Abre("SELECT * FROM DFE_CONSULTA WHERE ID_DFECONSULTA = " + std::to_string(modulo->FDFeRetornoId));
    ASSERT_FALSE(linha->IsEmpty());
    EXPECT_EQ(linha->FieldByName("TIPO").AsInteger(), 1);
    EXPECT_EQ(linha->FieldByName("RETORNO_COD").AsInteger(), 0);
    EXPECT_EQ(linha->FieldByName("RETORNO_ERRO").AsString(), modulo->FDFeRetornoErro);
    EsperaLinhas({"-DFeRetornoCod = 0;", "-DFeRetornoErro = " + modulo->FDFeRetornoErro + ";", "-Retorno = 0-;"});

    // The request itself forgets the last answer before it goes out.
    GravaParametroIni("DFE", "UrlDistribuicaoProducao", servico.Url());
    servico.Responde({Pagina(0, 0, {Item(345, "procNFe_v4.00.xsd", dfe::ProcNFe(kChave))})});
    ASSERT_TRUE(modulo->DistribuicaoDFe(52, dfe::kCNPJEmpresa, "", "", kChave));
    ASSERT_EQ(modulo->RetornoDistribuicaoDFe.cStat, 138);
    ServicoFora();
    EXPECT_THROW(modulo->DistribuicaoDFe(52, dfe::kCNPJEmpresa, "", "", kChave), platform::HttpTransportError);
    EXPECT_EQ(modulo->RetornoDistribuicaoDFe.cStat, 0);
    EXPECT_TRUE(modulo->RetornoDistribuicaoDFe.docZip.empty());
}

TEST_F(DFeConsultaChave, KeysAndNSUsOfAnyOtherFormReachNoStatementAndNoService) {
    struct Caso {
        TAux::TDistrDFeTipo tipo;
        std::string chave, nsu, linha;
    };
    const Caso casos[] = {
        {TAux::tdidfeConsultaChave, "5224'; DELETE FROM XML; --", "", "=Chave de acesso inválida: "},
        {TAux::tdidfeConsultaChave, "", "", "=Chave de acesso inválida: \"\";"},
        {TAux::tdidfeConsultaChave, kChave + "0", "", "=Chave de acesso inválida: "},
        {TAux::tdidfeConsultaNSU, "", "12a", "=NSU inválido: \"12a\";"},
        {TAux::tdidfeConsultaUltNSU, "", "1000000000000000", "=NSU inválido: "},
        {TAux::tdidfeConsultaUltNSU, "../../etc", "0", "=Chave de acesso inválida: \"../../etc\";"},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoDFeDistribuicaoConsulta(caso.tipo, caso.chave, caso.nsu)) << caso.chave;
        EsperaLinhas({caso.linha, "ComandoDFeDistribuicaoConsulta"});
    }
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA"), 0);
    EXPECT_TRUE(servico.Pedidos().empty());
}

TEST_F(DFeConsultaChave, TheKindWithoutRequestOnlyRecordsTheQuery) {
    EXPECT_FALSE(Modulo()->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsulta, "", ""));
    EXPECT_TRUE(servico.Pedidos().empty());
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DFE_CONSULTA WHERE TIPO = 0 AND RETORNO_COD = 0"), 1);
}

TEST_F(DFeConsultaChave, ADocumentInTheDownloadsFolderIsArchivedUnderItsKeyAndDFe) {
    const fs::path downloads = install.Root() / "home" / "Downloads";
    fs::create_directories(downloads);
    testsupport::WriteFile(downloads / (kChave + ".pdf"), "%PDF");
    testsupport::WriteFile(downloads / ("NFe" + kChave + "-nfe.XML"), "<maiusculas/>");
    testsupport::WriteFile(downloads / ("NFe" + kChave + "-nfe.xml"), dfe::ProcNFe(kChave));
    testsupport::WriteFile(downloads / "outra.xml", "<outra/>");
    auto modulo = Modulo();
    MarcaLog();
    EXPECT_TRUE(modulo->DFeDistribuicaoArquivaXmlBaixado(kChave));
    EXPECT_EQ(Arquivado(kChave + "DFe"), dfe::ProcNFe(kChave));
    EsperaLinhas({"DFeDistribuicaoArquivaXmlBaixado:", "-Chave = " + kChave + ";", "-Verifica: Diretório Downloads;",
                  "-Diretório = " + downloads.string() + "/;", "-Verifica: Arquivo existente;", "-XML baixado!",
                  "DFeDistribuicaoArquivaXmlBaixado"});

    // Another key: nothing found in the folder.
    const std::string outra = dfe::Chave("44555666000172", 2, 4322);
    MarcaLog();
    EXPECT_FALSE(modulo->DFeDistribuicaoArquivaXmlBaixado(outra));
    EsperaLinhas({"-Verifica: Arquivo existente;", "DFeDistribuicaoArquivaXmlBaixado = OK;"});

    // Without a Downloads folder, the folder of the parameter.
    fs::remove_all(downloads);
    testsupport::TempFolder importar;
    testsupport::WriteFile(importar.path() / (outra + ".xml"), dfe::ProcNFe(outra));
    Parametro("NFCompraImportarPathXML", importar.path().string());
    EXPECT_TRUE(modulo->DFeDistribuicaoArquivaXmlBaixado(outra));
    EXPECT_EQ(Arquivado(outra + "DFe"), dfe::ProcNFe(outra));

    // A text that is no access key is never a search pattern.
    for (const std::string& hostil : {std::string("*"), std::string(""), std::string("../") + kChave}) {
        MarcaLog();
        EXPECT_FALSE(modulo->DFeDistribuicaoArquivaXmlBaixado(hostil)) << hostil;
        EsperaLinhas({"=Chave de acesso inválida: "});
        EXPECT_EQ(LogNovo().find("-Verifica: Arquivo existente;"), std::string::npos);
    }
}

TEST_F(DFeConsultaChave, AnArchivedDocumentIsFoundAndWrittenOut) {
    servico.Responde({Pagina(0, 0, {Item(345, "procNFe_v4.00.xsd", dfe::ProcNFe(kChave))})});
    auto modulo = Modulo();
    MarcaLog();
    EXPECT_FALSE(modulo->DFeDistribuicaoVerificaXmlArquivado(kChave));
    EsperaLinhas({"DFeDistribuicaoVerificaXmlArquivado:", "-Chave = " + kChave + ";", "-Verifica: XML arquivado;",
                  "DFeDistribuicaoVerificaXmlArquivado"});
    ASSERT_TRUE(modulo->ComandoDFeDistribuicaoConsulta(TAux::tdidfeConsultaChave, kChave, ""));
    MarcaLog();
    EXPECT_TRUE(modulo->DFeDistribuicaoVerificaXmlArquivado(kChave));
    EsperaLinhas({"-XML arquivado!", "DFeDistribuicaoVerificaXmlArquivado = OK;"});
    EXPECT_TRUE(fs::exists(Documentos() + "LOJA EXEMPLO LTDA/Terceiros/2024/03/" + kChave + ".xml"));
    EXPECT_FALSE(modulo->DFeDistribuicaoVerificaManifestoConfirmacao(kChave));
    EXPECT_TRUE(modulo->DFeDistribuicaoStatusWebService());
}

} // namespace
