// The DANFE and DANFCE as a reader sees them: the text their glyphs draw (pdftotext), their
// barcodes read back from a rendering (zbarimg), their page sizes (pdfinfo) and, for the
// settings that move things and the lines of the item table, their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "NotaTeste.h"
#include "PdfReadBack.h"
#include "TempFolder.h"
#include "fiscal/ImpressaoFiscal.h"

namespace {

namespace fs = std::filesystem;

// A4 in PDF points, as pdfinfo prints them: 210 mm × 72 / 25.4 = 595.276 and 297 mm × 72 / 25.4 =
// 841.89, width first.
constexpr const char* kA4Retrato = "595.276 x 841.89";
constexpr const char* kA4Paisagem = "841.89 x 595.276";
// The roll's height varies with its content, so only the width is fixed: 80 × 72 / 25.4 = 226.772.
constexpr const char* kLarguraRolo = "226.772";  // 80 mm in points

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
    std::size_t vezes = 0;
    // The search restarts one character past each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (std::size_t at = texto.find(trecho); at != std::string::npos; at = texto.find(trecho, at + 1)) ++vezes;
    return vezes;
}

// Occurrences of a code not followed by another digit ("D14" is not in "D145").
std::size_t Codigos(const std::string& texto, const std::string& codigo) {
    std::size_t vezes = 0;
    for (std::size_t at = texto.find(codigo); at != std::string::npos; at = texto.find(codigo, at + 1)) {
        const std::size_t fim = at + codigo.size();
        // The bool adds 1 when the code ends the text or is followed by a non-digit. "OBS-1" is
        // therefore not counted inside "OBS-10".
        vezes += fim == texto.size() || texto[fim] < '0' || texto[fim] > '9';
    }
    return vezes;
}

// A solid black 8 x 8 picture (24-bit BMP, bottom-up).
std::string LogoPreto() {
    // The 54 bytes of headers are the 14-byte file header plus the 40-byte info header. A row of 8
    // pixels × 3 bytes is 24, already a multiple of 4, so rows need no padding. The total is 54 +
    // 24 × 8 = 246 bytes, and the pixel bytes stay zero, which is black.
    const int lado = 8, linha = lado * 3, dados = 54;
    std::string b(static_cast<std::size_t>(dados + linha * lado), '\0');
    const auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    // The file size goes at offset 2 and the pixel data offset at 10. The info header follows with
    // its size, width, height (positive, hence bottom-up), one plane and 24 bits per pixel.
    put32(2, static_cast<int>(b.size()));
    put32(10, dados);
    put32(14, 40);
    put32(18, lado);
    put32(22, lado);
    b[26] = 1;
    b[28] = 24;
    return b;
}

// Each test gets its own temporary folder and a fresh TDANFe, so settings changed in one test
// never reach another. Within a test, settings persist across successive prints.
class ImpressaoFiscalTest : public ::testing::Test {
protected:
    ImpressaoFiscalTest() {
        // PDFs are written into the temporary folder, which is where the first test expects to
        // find them.
        impressora.PathPDF = pasta.path().string();
        impressora.Sistema = "Brelix - Gestoran";
        impressora.Usuario = "SERVIDOR";
    }

    // The document printed; the PDF's path.
    fs::path Imprime(const testenota::Nota& nota, const report::Image* logo = nullptr) {
        // PreparaImpressao parses the XML and throws fiscal::DocumentoRecusado for documents it
        // refuses (see the last test). Only then is the prepared document printed with the current
        // settings.
        const fiscal::DocumentoImpressao documento = fiscal::PreparaImpressao(nota.Xml());
        return fiscal::ImprimePDF(documento, impressora, logo);
    }

    static std::string Texto(const fs::path& pdf) {
        std::string texto;
        // The form feed keeps the pages apart, so a search cannot match text that begins on one
        // page and ends on the next.
        for (const std::string& pagina : testsupport::PdfDrawnPages(pdf)) texto += pagina + "\f";
        return texto;
    }

    testsupport::TempFolder pasta;
    TDANFe impressora;
};

TEST_F(ImpressaoFiscalTest, TheDanfeShowsTheDocumentWithTheBarcodeOfItsKey) {
    const testenota::Nota nota;
    const fs::path pdf = Imprime(nota);
    // The file is named after the 44-digit key plus "-nfe.pdf".
    EXPECT_EQ(pdf, pasta.path() / (nota.Chave() + "-nfe.pdf"));

    const auto info = testsupport::PdfInfo(pdf);
    EXPECT_EQ(info.at("Pages"), "1");
    EXPECT_EQ(testsupport::PdfPageSizes(pdf), std::vector<std::string>{kA4Retrato});
    const std::string texto = Texto(pdf);
    for (const char* esperado : {
             "DANFE", "DOCUMENTO AUXILIAR DA", "NOTA FISCAL ELETRÔNICA", "RECEBEMOS DE COMÉRCIO DE ALIMENTOS SÃO JOÃO LTDA",
             "5224 0312 3456 7800 0195 5500 1000 0012 3418 7654 3217",  // the key in groups of four
             "COMÉRCIO DE ALIMENTOS SÃO JOÃO LTDA", "12.345.678/0001-95", "(62) 3212-5000", "74043-011",
             "Nº 000.001.234", "SÉRIE 001", "FOLHA 1/1",
             "VENDA DE MERCADORIA ADQUIRIDA", "152240012345678 - 15/03/2024 10:21:05",
             "JOSÉ DA CONCEIÇÃO & FILHOS LTDA", "98.765.432/0001-10", "14:05:00",
             "FATURA: 1234", "Nº 002 VENC. 15/05/2024", "VALOR: R$ 639,66",
             "1.264,56", "214,98", "321,45",                          // totals with "," decimals
             "TRANSPORTADORA RÁPIDA LTDA", "0-REMETENTE", "ABC1D23", "27,250",
             "P0003", "CAFÉ TORRADO E MOÍDO 500G", "Lote 42", "10063021", "5102", "1.188,51", "202,05", "59,43",
             "PEDIDO 5531; ENTREGAR NO PERÍODO DA MANHÃ", "USUÁRIO: SERVIDOR", "Brelix - Gestoran"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
    // The default note is not in homologation, so the mark that the homologation test looks for
    // must be absent here.
    EXPECT_EQ(texto.find("SEM VALOR FISCAL"), std::string::npos);
    // Exactly one barcode is read back from page 1, and it must be a CODE-128 holding the key with
    // nothing added.
    EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"CODE-128:" + nota.Chave()});
    for (const auto& fonte : testsupport::PdfFonts(pdf)) EXPECT_TRUE(fonte.embedded) << fonte.name;
}

TEST_F(ImpressaoFiscalTest, ItemsRunOverAsManySheetsAsTheyNeedEachSheetWithItsHeader) {
    testenota::Nota nota;
    nota.itens.clear();
    for (int i = 0; i < 150; ++i) {
        const std::string codigo = "X" + std::to_string(1000 + i);
        // Each description is long enough to wrap in the column. Every fourth item carries the
        // "Validade" text.
        nota.itens.push_back({codigo, "AÇÚCAR CRISTAL ESPECIAL PACOTE 5 KG - MARCA SÃO JOÃO - ITEM Nº " + std::to_string(i) +
                                          " COM DESCRIÇÃO LONGA QUE OCUPA MAIS DE UMA LINHA NA COLUNA",
                              i % 4 ? "" : "Validade 12/2025", 1.5, 10.25});
    }
    const fs::path pdf = Imprime(nota);
    const std::vector<std::string> paginas = testsupport::PdfPages(pdf);
    const std::size_t folhas = paginas.size();
    // ASSERT rather than EXPECT, because the loops below index the pages and the
    // first-and-last-sheet check needs at least three sheets to mean anything.
    ASSERT_GE(folhas, 3u);
    EXPECT_EQ(testsupport::PdfPageSizes(pdf), std::vector<std::string>(folhas, kA4Retrato));

    std::string todas;
    for (std::size_t i = 0; i < folhas; ++i) {
        // For example, the second of three sheets must show "FOLHA 2/3".
        const std::string folha = "FOLHA " + std::to_string(i + 1) + "/" + std::to_string(folhas);
        EXPECT_NE(paginas[i].find(folha), std::string::npos) << folha;
        EXPECT_NE(paginas[i].find("DADOS DOS PRODUTOS / SERVIÇOS"), std::string::npos);
        todas += paginas[i];
    }
    for (const int folha : {1, static_cast<int>(folhas)})
        EXPECT_EQ(testsupport::PdfBarcodes(pdf, folha), std::vector<std::string>{"CODE-128:" + nota.Chave()});
    // The stub, the recipient and the totals only on the first sheet.
    EXPECT_NE(paginas[0].find("RECEBEMOS DE"), std::string::npos);
    // The search starts after the first page's text, so any later "RECEBEMOS DE" means the stub
    // was repeated.
    EXPECT_EQ(todas.find("RECEBEMOS DE", paginas[0].size()), std::string::npos);
    EXPECT_EQ(Ocorrencias(todas, "CÁLCULO DO IMPOSTO"), 1u);
    // Every item exactly once, in order.
    std::size_t anterior = 0;
    for (const auto& item : nota.itens) {
        EXPECT_EQ(Codigos(todas, item.codigo), 1u) << item.codigo;
        const std::size_t at = todas.find(item.codigo);
        // Each code must appear after the previous one. The first item's position must exceed 0
        // because the headers precede it.
        EXPECT_GT(at, anterior) << item.codigo;
        anterior = at;
    }
    // The items with i % 4 == 0 among 0..149 are 0, 4, …, 148, which makes 38 lines of "Validade
    // 12/2025".
    EXPECT_EQ(Ocorrencias(todas, "Validade 12/2025"), 38u);
}

TEST_F(ImpressaoFiscalTest, ThePrintTypeTurnsTheSheet) {
    const struct {
        TTipoImpressao tipo;
        const char* pagina;
    } casos[] = {{tiRetrato, kA4Retrato}, {tiPaisagem, kA4Paisagem}, {tiSemGeracao, kA4Retrato},
                 {tiSimplificado, kA4Retrato}, {tiNFCe, kA4Retrato}};
    for (const auto& caso : casos) {
        impressora.TipoDANFE = caso.tipo;
        const fs::path pdf = Imprime(testenota::Nota{});
        EXPECT_EQ(testsupport::PdfPageSizes(pdf), std::vector<std::string>{caso.pagina}) << caso.tipo;
        if (caso.tipo == tiPaisagem) {
            // Turning the sheet must not break the barcode: it still reads back as the key.
            EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"CODE-128:" + testenota::Nota{}.Chave()});
        }
    }
}

TEST_F(ImpressaoFiscalTest, TheConfiguredTextsAndTheHomologationMarkAppear) {
    impressora.MarcaDaguaMSG = "CÓPIA DE CONFERÊNCIA";
    impressora.Email = "nfe@loja.test";
    impressora.Site = "www.loja.test";
    impressora.Usuario = "OPERADOR 7";
    impressora.Sistema = "Sistema Exemplo 2.0";
    std::string texto = Texto(Imprime(testenota::Nota{}));
    for (const char* esperado : {"CÓPIA DE CONFERÊNCIA", "E-MAIL: nfe@loja.test", "SITE: www.loja.test",
                                 "USUÁRIO: OPERADOR 7", "Sistema Exemplo 2.0"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado;

    testenota::Nota homologacao;
    homologacao.tpAmb = taHomologacao;
    texto = Texto(Imprime(homologacao));
    EXPECT_NE(texto.find("SEM VALOR FISCAL"), std::string::npos);
    // In homologation, "SEM VALOR FISCAL" is drawn and the configured watermark message is not.
    EXPECT_EQ(texto.find("CÓPIA DE CONFERÊNCIA"), std::string::npos);
}

TEST_F(ImpressaoFiscalTest, TheInvoiceFieldShowsTheDuplicatesOnlyWhenConfigured) {
    impressora.ExibeCampoFatura = false;
    std::string texto = Texto(Imprime(testenota::Nota{}));
    // With the field off, neither the block nor its heading words are drawn anywhere.
    EXPECT_EQ(texto.find("FATURA"), std::string::npos);
    EXPECT_EQ(texto.find("DUPLICATAS"), std::string::npos);

    // More duplicates than the block has room for continue in the additional information.
    impressora.ExibeCampoFatura = true;
    testenota::Nota nota;
    nota.duplicatas.clear();
    // Sixty duplicates, D101 to D160, are more than the block holds.
    for (int i = 1; i <= 60; ++i) nota.duplicatas.push_back({"D" + std::to_string(100 + i), "2024-06-10", 21.08});
    texto = Texto(Imprime(nota));
    EXPECT_NE(texto.find("FATURA / DUPLICATAS"), std::string::npos);
    EXPECT_NE(texto.find("DUPLICATAS (CONTINUAÇÃO):"), std::string::npos);
    // Exactly once: a duplicate must appear in the block or in the continuation, never in both and
    // never dropped.
    for (const auto& dup : nota.duplicatas) EXPECT_EQ(Codigos(texto, dup.numero), 1u) << dup.numero;
}

TEST_F(ImpressaoFiscalTest, LongAdditionalInformationContinuesOnSheetsOfItsOwn) {
    testenota::Nota nota;
    nota.infCpl.clear();
    // The observations are numbered OBS-0 to OBS-249, and Codigos keeps "OBS-1" from counting
    // inside "OBS-10".
    for (int i = 0; i < 250; ++i) nota.infCpl += "Observação OBS-" + std::to_string(i) + " da operação; ";
    const fs::path pdf = Imprime(nota);
    const auto paginas = testsupport::PdfPages(pdf);
    ASSERT_GE(paginas.size(), 2u);
    EXPECT_NE(paginas.back().find("DADOS ADICIONAIS (CONTINUAÇÃO)"), std::string::npos);
    std::string todas;
    for (const auto& pagina : paginas) todas += pagina;
    for (int i = 0; i < 250; ++i) EXPECT_EQ(Codigos(todas, "OBS-" + std::to_string(i)), 1u) << i;
}

TEST_F(ImpressaoFiscalTest, MarginsBorderStubAndLogoMoveWhatIsDrawn) {
    const testenota::Nota nota;
    const auto escuro = [](const testsupport::GrayPage& pagina, double x, double y, double largura, double altura) {
        int pixels = 0;
        // The step is one pixel in millimetres, so each pixel of the box is sampled once. A pixel
        // counts as dark below gray 128.
        for (double yy = y; yy < y + altura; yy += 1 / pagina.pixelsPerMm)
            for (double xx = x; xx < x + largura; xx += 1 / pagina.pixelsPerMm) pixels += pagina.At(xx, yy) < 128;
        return pixels;
    };

    // Margins in millimetres: nothing drawn to the left of the left one; the stub on top.
    impressora.MargemEsquerda = 12;
    impressora.MargemSuperior = 9;
    auto pagina = testsupport::RenderGray(Imprime(nota), 1);
    // These are millimetre boxes on the 210 × 297 sheet. A left margin of 12 leaves 0–11.5 mm
    // blank, and a top margin of 9 leaves 0–8.5 mm blank.
    EXPECT_FALSE(pagina.AnyDark(0, 0, 11.5, 297));
    EXPECT_FALSE(pagina.AnyDark(0, 0, 210, 8.5));
    // A thin strip at 11.8–12.2 mm catches the stub's vertical frame line right on the margin.
    // After the margin changes to 3, the same strip at 2.8–3.2 mm must catch it.
    EXPECT_TRUE(pagina.AnyDark(11.8, 20, 0.4, 5));  // the stub's frame
    impressora.MargemEsquerda = 3;
    pagina = testsupport::RenderGray(Imprime(nota), 1);
    EXPECT_TRUE(pagina.AnyDark(2.8, 20, 0.4, 5));

    // The stub at the bottom: the top of the sheet begins with the emitter's box.
    impressora.PosCanhoto = prRodape;
    auto texto = testsupport::PdfPages(Imprime(nota)).front();
    // With the stub at the foot, both the emitter's box and the additional data come before the
    // stub in reading order.
    EXPECT_LT(texto.find("IDENTIFICAÇÃO DO EMITENTE"), texto.find("RECEBEMOS DE"));
    EXPECT_LT(texto.find("DADOS ADICIONAIS"), texto.find("RECEBEMOS DE"));
    impressora.PosCanhoto = prCabecalho;
    texto = testsupport::PdfPages(Imprime(nota)).front();
    EXPECT_LT(texto.find("RECEBEMOS DE"), texto.find("IDENTIFICAÇÃO DO EMITENTE"));

    // Border thickness: the stub's top line is five times as thick.
    impressora.EspessuraBorda = 1;
    // The top margin is still 9 mm, so the box at y 7–9.4 mm, 1 mm wide at x 100, straddles the
    // stub's top line. Its dark pixel count grows with the border's thickness.
    const int fina = escuro(testsupport::RenderGray(Imprime(nota), 1, 300), 100, 7, 1, 2.4);
    impressora.EspessuraBorda = 5;
    const int grossa = escuro(testsupport::RenderGray(Imprime(nota), 1, 300), 100, 7, 1, 2.4);
    // Thickness 5 against 1 is only required to give more than three times as many dark pixels.
    EXPECT_GT(grossa, 3 * fina);

    // The logo fills its place beside the emitter's name.
    const report::Image logo = report::Image::Decode(LogoPreto());
    impressora.EspessuraBorda = 1;
    // At 300 dpi there are 300 / 25.4 ≈ 11.8 pixels per mm, so a 4 × 4 mm box holds about 2228
    // pixels.
    const double areaLogo = 4 * 4 * 11.8 * 11.8;  // pixels of 4 x 4 mm at 300 dpi
    const double yLogo = 9 + 21 + 3 + 14;          // top margin, stub, label, half the logo
    // The box starts at the 3 mm left margin set above. Without a logo, less than half of it is
    // dark; with the black picture, more than 95 % must be.
    EXPECT_LT(escuro(testsupport::RenderGray(Imprime(nota), 1, 300), 3 + 1 + 13, yLogo, 4, 4), areaLogo / 2);
    EXPECT_GT(escuro(testsupport::RenderGray(Imprime(nota, &logo), 1, 300), 3 + 1 + 13, yLogo, 4, 4),
              areaLogo * 0.95);
}

TEST_F(ImpressaoFiscalTest, TheDanfceIsAnEightyMillimetreRollWithTheQrCode) {
    testenota::Nota nota;
    nota.modelo = moNFCe;
    nota.tpAmb = taHomologacao;
    // This eleven-digit CPF must come back formatted as 123.456.789-09 in the consumer line.
    nota.cpfCnpjDestinatario = "12345678909";
    nota.destinatario = "MARIA DAS GRAÇAS";
    nota.duplicatas.clear();
    const fs::path pdf = Imprime(nota);
    const auto tamanhos = testsupport::PdfPageSizes(pdf);
    ASSERT_EQ(tamanhos.size(), 1u);
    // Only the width, the part before the first space in "W x H", is compared, because the height
    // depends on the content.
    EXPECT_EQ(tamanhos[0].substr(0, tamanhos[0].find(' ')), kLarguraRolo);

    const std::string texto = Texto(pdf);
    for (const char* esperado : {
             "COMÉRCIO DE ALIMENTOS SÃO JOÃO LTDA", "CNPJ: 12.345.678/0001-95", "AVENIDA ANHANGUERA, 1500",
             "Documento Auxiliar da Nota Fiscal de Consumidor", "CAFÉ TORRADO E", "1.188,51",
             "Qtde. total de itens", "Valor a Pagar R$", "1.264,56", "Cartão de Crédito", "1.200,00", "Dinheiro",
             "Troco R$", "35,44", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "VALOR FISCAL",
             "Consulte pela Chave de Acesso em", "www.sefaz.go.gov.br/nfce/consulta",
             "5224 0312 3456 7800 0195 6500 1000 0012 3418 7654 3217",
             "CONSUMIDOR - CPF 123.456.789-09 - MARIA DAS GRAÇAS", "NFC-e nº 000.001.234 Série 001 15/03/2024 10:20:30",
             "Protocolo de autorização: 152240012345678", "Data de autorização: 15/03/2024 10:21:05",
             "Tributos Totais Incidentes (Lei Federal 12.741/2012): R$ 321,45"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
    // The QR code read back from page 1 must equal the note's QR content exactly.
    EXPECT_EQ(testsupport::PdfBarcodes(pdf, 1), std::vector<std::string>{"QR-Code:" + nota.QrCode()});

    // In production, for a consumer not identified: no mark, and the consumer says so.
    nota.tpAmb = taProducao;
    // With the CPF cleared, the consumer line must say the consumer is not identified.
    nota.cpfCnpjDestinatario.clear();
    const std::string producao = Texto(Imprime(nota));
    EXPECT_EQ(producao.find("HOMOLOGAÇÃO"), std::string::npos);
    EXPECT_NE(producao.find("CONSUMIDOR NÃO IDENTIFICADO"), std::string::npos);
}

TEST_F(ImpressaoFiscalTest, TheRollGrowsWithItsItemsAndAVeryLongOneContinuesOnMorePages) {
    testenota::Nota nota;
    nota.modelo = moNFCe;
    const auto altura = [](const fs::path& pdf) {
        std::vector<double> alturas;
        for (const std::string& tamanho : testsupport::PdfPageSizes(pdf))
            alturas.push_back(std::stod(tamanho.substr(tamanho.find(" x ") + 3)));
        return alturas;
    };
    const double curto = altura(Imprime(nota)).at(0);
    nota.itens.clear();
    for (int i = 0; i < 60; ++i) nota.itens.push_back({"C" + std::to_string(100 + i), "ÁGUA MINERAL 500ML", "", 1, 2.5});
    const fs::path medio = Imprime(nota);
    // Sixty rows at 2.5 mm each add at least 60 × 2.5 × 72 / 25.4 ≈ 425.2 points to the short
    // roll.
    EXPECT_GT(altura(medio).at(0), curto + 60 * 2.5 * 72 / 25.4);  // at least 2.5 mm a row
    std::string texto;
    for (const auto& pagina : testsupport::PdfPages(medio)) texto += pagina;
    for (const auto& item : nota.itens) EXPECT_EQ(Codigos(texto, item.codigo), 1u) << item.codigo;
    EXPECT_EQ(testsupport::PdfBarcodes(medio, 1), std::vector<std::string>{"QR-Code:" + nota.QrCode()});

    // Readers refuse pages longer than 200 inches: a roll of 2,500 items takes several.
    for (int i = 60; i < 2500; ++i) nota.itens.push_back({"C" + std::to_string(100 + i), "ÁGUA MINERAL", "", 1, 2.5});
    const auto paginas = altura(Imprime(nota));
    EXPECT_GE(paginas.size(), 2u);
    // 5000 mm is 5000 × 72 / 25.4 ≈ 14173.2 points, or about 196.9 inches, so each page stays
    // under the 200-inch limit. The 0.01 allows for rounding in the printed size.
    for (const double pontos : paginas) EXPECT_LE(pontos, 5000 * 72 / 25.4 + 0.01);
}

// A fuel sale: 35,123 L at 5,899 make 207,19, which two places (35,12 x 5,90) do not.
TEST_F(ImpressaoFiscalTest, QuantityAndUnitValueKeepThePlacesOfTheDocument) {
    // Per the refusal message in the last test, 65 is the NFC-e roll and 55 the NF-e sheet; both
    // must keep the document's places.
    for (const int modelo : {65, 55}) {
        testenota::Nota nota;
        nota.modelo = modelo;
        nota.itens = {{"GAS01", "GASOLINA COMUM", "", 35.123, 5.899},
                      {"P0002", "FEIJÃO CARIOCA 1KG", "", 3, 8.75},
                      {"P0009", "PARAFUSO 3MM", "", 2.5, 0.0125}};
        const fs::path pdf = Imprime(nota);
        const std::string texto = Texto(pdf);
        // 3 × 8.75 = 26.25, and 2.5 × 0.0125 = 0.03125, shown as 0,03. The quantity and unit value
        // keep their own places (35,123 and 0,0125).
        for (const char* esperado : {"35,123", "5,899", "207,19", "3,00", "8,75", "26,25", "2,50", "0,0125", "0,03"})
            EXPECT_NE(texto.find(esperado), std::string::npos) << modelo << ": " << esperado << "\n" << texto;
        // The trailing space keeps "35,123" from matching. A rounded "35,12 " or "5,90 " would
        // mean the places were cut.
        EXPECT_EQ(texto.find("35,12 "), std::string::npos) << modelo << "\n" << texto;
        EXPECT_EQ(texto.find("5,90 "), std::string::npos) << modelo << "\n" << texto;
        testsupport::KeepPages(pdf, "combustivel-" + std::to_string(modelo));
    }
}

// The returned pointer is to the first word with exactly this text and points into the vector, so
// it is valid only while that vector lives; null means not found.
const testsupport::PdfWord* Palavra(const std::vector<testsupport::PdfWord>& palavras, const std::string& texto) {
    for (const auto& palavra : palavras)
        if (palavra.text == texto) return &palavra;
    return nullptr;
}

// Every word whole and clear of the others: none ends in "…", none is drawn over another.
void TudoInteiro(const std::vector<testsupport::PdfWord>& palavras, const std::string& caso) {
    for (std::size_t i = 0; i < palavras.size(); ++i) {
        const auto& a = palavras[i];
        // An ellipsis in a drawn word means the text was cut to fit.
        EXPECT_EQ(a.text.find("…"), std::string::npos) << caso << ": " << a.text;
        for (std::size_t j = i + 1; j < palavras.size(); ++j) {
            const auto& b = palavras[j];
            // These are the overlaps of the two boxes, in mm. Two words count as drawn over each
            // other only when the overlap exceeds 0.2 across and 0.5 down; touching edges do not
            // count.
            const double largura = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double altura = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            EXPECT_FALSE(largura > 0.2 && altura > 0.5) << caso << ": \"" << a.text << "\" over \"" << b.text << "\"";
        }
    }
}

// Fuel by the litre with three places, gas by the cubic metre with ten: quantities and unit
// values as wide as the layout allows do not fit the roll's columns.
TEST_F(ImpressaoFiscalTest, TheRollPrintsEveryItemsQuantityAndValuesWholeOnASecondLineWhenNeeded) {
    testenota::Nota nota;
    nota.modelo = moNFCe;
    nota.itens = {{"P0001", "ARROZ TIPO 1 PACOTE 5KG", "", 2, 24.9},
                  {"DS10", "ÓLEO DIESEL S10", "", 1234.567, 5.899, "L"},
                  {"DS500", "ÓLEO DIESEL S500", "", 12345.678, 5.899, "L"},
                  {"GNV", "GÁS NATURAL VEICULAR", "", 10, 4.1234567891, "M3"},
                  {"X1", "GUINDASTE", "", 1234567.1234, 12345.1234567891, "UN"},
                  {"7891234567890123", "PÃO FRANCÊS", "", 0.35, 14.9, "KG"}};
    // A long payment description leaves its value the room it needs.
    nota.pagamentos = {{"19", "", 15240963754.97}};
    nota.troco = 0;
    const fs::path pdf = Imprime(nota);
    testsupport::KeepPages(pdf, "danfce-valores-inteiros");
    const auto palavras = testsupport::PdfDrawnWords(pdf, 1);
    TudoInteiro(palavras, "DANFCE");
    // For example, 2 × 24,90 = 49,80 and 1.234,567 × 5,899 = 7.282,71. Each value must appear as
    // one whole drawn word.
    for (const char* valor : {"49,80", "1.234,567", "5,899", "7.282,71", "12.345,678", "72.827,15", "4,1234567891",
                              "41,23", "1.234.567,1234", "12.345,1234567891", "15.240.883.554,07", "15.240.963.754,97"})
        EXPECT_NE(Palavra(palavras, valor), nullptr) << valor;
    for (const auto& palavra : palavras) {
        // The 80 mm roll keeps 4 mm clear on each side, with 0.1 mm of tolerance.
        EXPECT_GE(palavra.left, 4 - 0.1) << palavra.text;  // inside the roll's printed width
        EXPECT_LE(palavra.right, 80 - 4 + 0.1) << palavra.text;
    }
    // An item that fits keeps one line; one that does not takes its values to the next.
    const auto* arroz = Palavra(palavras, "P0001");
    const auto* totalArroz = Palavra(palavras, "49,80");
    const auto* diesel = Palavra(palavras, "DS10");
    const auto* litros = Palavra(palavras, "1.234,567");
    ASSERT_TRUE(arroz && totalArroz && diesel && litros);
    // Tops within 0.5 mm mean the rice's total sits on the same line as its code.
    EXPECT_NEAR(totalArroz->top, arroz->top, 0.5);
    // The litres must start below the diesel code's line, so the values went to a second line.
    EXPECT_GT(litros->top, diesel->bottom - 0.5);
}

// Values from R$ 100 million (unit value, total), 10 million (ICMS base) and 1 million
// (ICMS, IPI) and a quantity of 12.345.678,1234 are wider than their columns at the
// table's font.
TEST_F(ImpressaoFiscalTest, TheDanfeItemTableFitsEveryValueInsideItsCell) {
    testenota::Nota nota;
    nota.itens = {{"CAR01", "USINA COMPLETA", "", 1, 999999999.99},
                  {"QTD01", "GRÃO DE SOJA", "", 12345678.1234, 1},
                  {"P0002", "FEIJÃO CARIOCA 1KG", "", 3, 8.75},
                  {"7891234567890-LOTE-2024-03-CAIXA-COM-12-UNIDADES", "AÇÚCAR CRISTAL", "", 1, 5.9}};
    for (const TTipoImpressao tipo : {tiRetrato, tiPaisagem}) {
        impressora.TipoDANFE = tipo;
        const std::string caso = tipo == tiPaisagem ? "paisagem" : "retrato";
        const fs::path pdf = Imprime(nota);
        testsupport::KeepPages(pdf, "danfe-valores-grandes-" + caso);
        const auto palavras = testsupport::PdfDrawnWords(pdf, 1);
        TudoInteiro(palavras, caso);
        // 12.345.678,1234 × 1 gives the total 12.345.678,12, and 3 × 8,75 gives 26,25. Each value
        // must be found whole, uncut and unoverlapped.
        for (const char* valor : {"999.999.999,99", "170.000.000,00", "50.000.000,00", "12.345.678,1234",
                                  "12.345.678,12", "2.098.765,28", "617.283,91", "26,25"})
            EXPECT_NE(Palavra(palavras, valor), nullptr) << caso << ": " << valor;

        // The column lines, where the table is empty below its items; no value crosses one.
        const auto* adicionais = Palavra(palavras, "ADICIONAIS");
        ASSERT_NE(adicionais, nullptr);
        const auto pagina = testsupport::RenderGray(pdf, 1, 300);
        // 3 mm above the "ADICIONAIS" heading is a row where the item table has no text, so only
        // the column rules are dark.
        const double y = adicionais->top - 3;
        std::vector<double> linhas;
        for (double x = 0; x < pagina.width / pagina.pixelsPerMm; x += 1 / pagina.pixelsPerMm)
            if (pagina.At(x, y) < 128 && (linhas.empty() || x - linhas.back() > 0.5)) linhas.push_back(x);
        EXPECT_EQ(linhas.size(), 15u) << caso;
        for (const char* codigo : {"CAR01", "QTD01", "P0002"}) {
            const auto* item = Palavra(palavras, codigo);
            ASSERT_NE(item, nullptr) << codigo;
            for (const auto& palavra : palavras) {
                // Words whose top lies within 1 mm of the item code's top are taken as that item's
                // row.
                if (std::abs(palavra.top - item->top) > 1) continue;
                for (const double linha : linhas)
                    EXPECT_FALSE(palavra.left + 0.15 < linha && linha < palavra.right - 0.15)
                        << caso << ": " << palavra.text << " crosses the line at " << linha << " mm";
            }
        }
    }
}

TEST_F(ImpressaoFiscalTest, DocumentsThatAreNoAuthorisedNFeAreRefusedWithTheirCause) {
    // The lambda builds a default note, lets the case change it, and returns its XML.
    const auto nota = [](auto muda) {
        testenota::Nota n;
        muda(n);
        return n.Xml();
    };
    const testenota::Nota normal;
    std::string chaveComLetras = normal.Xml();
    // This swaps the first "NFe52" for "NFeAB", putting letters into the key where it follows
    // "NFe".
    chaveComLetras.replace(chaveComLetras.find("NFe52"), 5, "NFeAB");
    const struct {
        const char* nome;
        std::string xml;
        const char* causa;
    } casos[] = {
        {"event", testenota::EventoCancelamento(normal.Chave()), "não é de uma NF-e nem de uma NFC-e (elemento procEventoNFe)"},
        {"malformed", "<nfeProc><NFe><infNFe>", "XML inválido"},
        {"not xml", "%PDF-1.4 binary", "XML inválido"},
        {"entity", "<!DOCTYPE n [<!ENTITY e \"x\">]><nfeProc/>", "XML inválido"},
        {"no protocol", nota([](auto& n) { n.protocolo = false; }), "sem protocolo de autorização de uso"},
        {"denied", nota([](auto& n) { n.cStat = 302; }), "sem autorização de uso (302 - Uso Denegado)"},
        {"another key's protocol", nota([](auto& n) { n.chaveProtocolo = std::string(44, '9'); }),
         "o protocolo é de outra chave"},
        {"model 57", nota([](auto& n) { n.modelo = 57; }), "modelo 57 não é NF-e (55) nem NFC-e (65)"},
        {"NFC-e without QR code", nota([](auto& n) { n.modelo = 65, n.semQrCode = true; }), "sem o QR Code"},
        {"QR code too long", nota([](auto& n) { n.modelo = 65, n.qrCode = std::string(5000, 'A'); }),
         "QR Code da NFC-e"},
        {"key with letters", chaveComLetras, "chave de acesso inválida"},
    };
    for (const auto& caso : casos) {
        try {
            fiscal::PreparaImpressao(caso.xml);
            // Reached only when nothing was thrown. Any exception other than DocumentoRecusado
            // escapes the try and fails the test.
            ADD_FAILURE() << caso.nome << " was accepted";
        } catch (const fiscal::DocumentoRecusado& e) {
            EXPECT_NE(std::string(e.what()).find(caso.causa), std::string::npos) << caso.nome << ": " << e.what();
            // The "XML inválido" cause may appear at most once, so the message never repeats it.
            EXPECT_LE(Ocorrencias(e.what(), "XML inválido"), 1u) << caso.nome << ": " << e.what();
        }
    }
}

} // namespace
