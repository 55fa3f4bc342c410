// The operation module's printouts: an XML file or an archived key turned into the PDF of
// its DANFE or DANFCE with the printer the stored settings configure.
#include <gtest/gtest.h>

#include <filesystem>

#include "NotaTeste.h"
#include "OperacaoFixture.h"
#include "PdfReadBack.h"

namespace {

namespace fs = std::filesystem;

class ImpressaoOperacaoTest : public OperacaoFixture {
protected:
    std::string Arquivo(const fs::path& caminho, const std::string& bytes) {
        fs::create_directories(caminho.parent_path());
        testsupport::WriteFile(caminho, bytes);
        return caminho.string();
    }

    // The module configured for NF-e, or for NFC-e, with its printer.
    std::unique_ptr<TDataOperacao> Configurado(bool nfce = false) {
        auto modulo = Modulo();
        if (nfce) {
            EXPECT_TRUE(modulo->ConfiguraNFCe(0));
            EXPECT_TRUE(modulo->ConfiguraDANFCe());
        } else {
            EXPECT_TRUE(modulo->ConfiguraNFe(0, 1));
            EXPECT_TRUE(modulo->ConfiguraDANFe());
        }
        return modulo;
    }

    static std::string Texto(const std::string& pdf) {
        std::string texto;
        for (const auto& pagina : testsupport::PdfPages(pdf)) texto += pagina;
        return texto;
    }

    testsupport::TempFolder pasta;
};

TEST_F(ImpressaoOperacaoTest, AnXmlFileIsPrintedUnderItsKeysNameWithTheStoredSettings) {
    const testenota::Nota nota;
    const std::string xml = Arquivo(pasta.path() / "Notas" / "nota.xml", nota.Xml());
    auto modulo = Configurado();
    MarcaLog();
    const std::string pdf = modulo->ArquivoXMLToArquivoPDF(xml, "");
    EXPECT_EQ(pdf, (pasta.path() / "Notas" / (nota.Chave() + "-nfe.pdf")).string());
    EsperaLinhas({"-Arquivo XML = " + xml + ";", "-Arquivo PDF = " + pdf + ";"});
    EXPECT_EQ(modulo->DANFe.PathPDF, (pasta.path() / "Notas").string());
    EXPECT_FALSE(modulo->DANFe.MostraPreview);

    // The stored printer: landscape (DANFE_TIPO 2), its watermark, e-mail, system and user.
    for (const std::string& tamanho : testsupport::PdfPageSizes(pdf)) EXPECT_EQ(tamanho, "841.89 x 595.276");
    const std::string texto = Texto(pdf);
    for (const char* esperado : {"SEM VALOR FISCAL", "E-MAIL: nfe@loja.test", "USUÁRIO: SERVIDOR", "Brelix - Gestoran",
                                 "5224 0312 3456 7800 0195 5500 1000 0012 3418 7654 3217"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;
    EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"CODE-128:" + nota.Chave()});

    // A named PDF gives its folder, made when missing; the printer names the file.
    const fs::path outra = pasta.path() / "PDF" / "2024-03";
    EXPECT_EQ(modulo->ArquivoXMLToArquivoPDF(xml, (outra / "qualquer.pdf").string()),
              (outra / (nota.Chave() + "-nfe.pdf")).string());
    EXPECT_FALSE(fs::exists(outra / "qualquer.pdf"));
}

TEST_F(ImpressaoOperacaoTest, AnNFCeIsPrintedOnTheRollWithItsQrCode) {
    testenota::Nota nota;
    nota.modelo = moNFCe;
    nota.tpAmb = taHomologacao;
    const std::string xml = Arquivo(pasta.path() / "nfce.xml", nota.Xml());
    auto modulo = Configurado(true);
    const std::string pdf = modulo->ArquivoXMLToArquivoPDF(xml, "");
    ASSERT_EQ(pdf, (pasta.path() / (nota.Chave() + "-nfe.pdf")).string());
    const auto tamanhos = testsupport::PdfPageSizes(pdf);
    ASSERT_EQ(tamanhos.size(), 1u);
    EXPECT_TRUE(tamanhos[0].starts_with("226.772 x ")) << tamanhos[0];
    EXPECT_NE(Texto(pdf).find("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"), std::string::npos);
    EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"QR-Code:" + nota.QrCode()});
}

TEST_F(ImpressaoOperacaoTest, AnEventAMalformedOrAMissingFileGivesAnEmptyResultAndALineNeverAnOldPdf) {
    const testenota::Nota nota;
    const struct {
        const char* nome;
        std::string xml;  // empty: no file
        const char* causa;
    } casos[] = {
        {"cancellation event", testenota::EventoCancelamento(nota.Chave()), "o XML não é de uma NF-e nem de uma NFC-e"},
        {"malformed", "<nfeProc><NFe><infNFe Id=", "XML inválido"},
        {"missing file", "", "nota.xml"},
    };
    auto modulo = Configurado();
    for (const auto& caso : casos) {
        const fs::path xml = pasta.path() / "nota.xml";
        fs::remove(xml);
        if (!caso.xml.empty()) Arquivo(xml, caso.xml);
        // PDFs of an earlier run under the requested name and under the default one.
        const std::string anterior = Arquivo(pasta.path() / "saida.pdf", "%PDF-1.5 anterior");
        Arquivo(pasta.path() / "nota.pdf", "%PDF-1.5 anterior");
        MarcaLog();
        std::string resultado = "<exceção>";
        EXPECT_NO_THROW(resultado = modulo->ArquivoXMLToArquivoPDF(xml.string(), anterior)) << caso.nome;
        EXPECT_EQ(resultado, "") << caso.nome;
        EXPECT_FALSE(fs::exists(anterior)) << caso.nome;
        EsperaLinhas({"=DANFE não gerado: ", caso.causa, "-Arquivo PDF = ;"});
        EXPECT_NO_THROW(resultado = modulo->ArquivoXMLToArquivoPDF(xml.string(), "")) << caso.nome;
        EXPECT_EQ(resultado, "") << caso.nome;
        EXPECT_FALSE(fs::exists(pasta.path() / "nota.pdf")) << caso.nome;
    }
    MarcaLog();
    EXPECT_EQ(modulo->ArquivoXMLToArquivoPDF(" ", ""), "");
    EsperaLinhas({"=DANFE não gerado: arquivo XML não informado;"});
}

TEST_F(ImpressaoOperacaoTest, WithoutAPrinterOrWithADamagedLogo) {
    const testenota::Nota nota;
    const std::string xml = Arquivo(pasta.path() / "nota.xml", nota.Xml());
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    MarcaLog();
    EXPECT_EQ(modulo->ArquivoXMLToArquivoPDF(xml, ""), "");
    EsperaLinhas({"=DANFE não gerado: impressora do DANFE não configurada;", "-Arquivo PDF = ;"});

    // A logo that cannot be read costs the logo, not the printout.
    ASSERT_TRUE(modulo->ConfiguraDANFe());
    modulo->DANFe.Logo = Arquivo(pasta.path() / "Logo.bmp", "BM quebrado");
    MarcaLog();
    const std::string pdf = modulo->ArquivoXMLToArquivoPDF(xml, "");
    EXPECT_TRUE(fs::exists(pdf));
    EsperaLinhas({"=Logotipo " + modulo->DANFe.Logo + " não usado: ", "-Arquivo PDF = " + pdf + ";"});
}

TEST_F(ImpressaoOperacaoTest, AnArchivedKeyIsPrintedBesideItsXml) {
    const testenota::Nota nota;
    const std::string chave = nota.Chave();
    auto modulo = Configurado();
    ASSERT_TRUE(modulo->ArquivaXML(chave, Arquivo(pasta.path() / "entrada.xml", nota.Xml()), true));

    MarcaLog();
    const std::string pdf = modulo->ChaveToArquivoPDF(chave, "");
    const std::string pathNFe = Documentos() + "LOJA EXEMPLO LTDA/";
    EXPECT_EQ(pdf, pathNFe + chave + "-nfe.pdf");
    EXPECT_EQ(testsupport::ReadFile(pathNFe + chave + "-nfe.xml"), nota.Xml());
    EsperaLinhas({"-Chave = " + chave + ";", "-Arquivo PDF = " + pdf + ";"});
    EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"CODE-128:" + chave});

    // A named PDF: the XML goes beside it under the key's name, never into the PDF's name,
    // and an old file of that name does not survive.
    const std::string pedido = Arquivo(pasta.path() / "saida" / "Nota.pdf", "%PDF-1.5 anterior");
    EXPECT_EQ(modulo->ChaveToArquivoPDF(chave, pedido), (pasta.path() / "saida" / (chave + "-nfe.pdf")).string());
    EXPECT_TRUE(fs::exists(pasta.path() / "saida" / (chave + "-nfe.xml")));
    EXPECT_FALSE(fs::exists(pedido));
}

TEST_F(ImpressaoOperacaoTest, AKeyThatIsNotArchivedOrIsAnEventGivesNoPdf) {
    const testenota::Nota nota;
    auto modulo = Configurado();
    MarcaLog();
    EXPECT_EQ(modulo->ChaveToArquivoPDF(nota.Chave(), ""), "");
    EsperaLinhas({"-Registro não encontrado;", "-Chave = " + nota.Chave() + ";", "-Arquivo PDF = ;"});

    // The file of a cancelled NFC-e is its event, archived under the event's key.
    const std::string evento = "110111" + nota.Chave() + "01";
    ASSERT_TRUE(modulo->ArquivaXML(evento, Arquivo(pasta.path() / "evento.xml",
                                                   testenota::EventoCancelamento(nota.Chave())), true));
    MarcaLog();
    EXPECT_EQ(modulo->ChaveToArquivoPDF(evento, ""), "");
    EsperaLinhas({"=DANFE não gerado: o XML não é de uma NF-e", "-Chave = " + evento + ";", "-Arquivo PDF = ;"});

    MarcaLog();
    EXPECT_EQ(modulo->ChaveToArquivoPDF("../../etc/passwd", ""), "");
    EsperaLinhas({"=Chave inválida: \"../../etc/passwd\";", "-Arquivo PDF = ;"});
}

} // namespace
