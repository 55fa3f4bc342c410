// The drawing layer read back as a reader of the PDF sees it: text through pdftotext,
// metadata and fonts through pdfinfo and pdffonts, shapes and pictures through a grey
// rendering of the page, barcodes through zbarimg.
#include <gtest/gtest.h>

#include <filesystem>

#include "PdfReadBack.h"
#include "TempFolder.h"
#include "reports/engine/Canvas.h"

using namespace report;
using testsupport::PdfFonts;
using testsupport::PdfInfo;
using testsupport::PdfPages;
using testsupport::RenderGray;

namespace {

TextStyle Style(HAlign halign = HAlign::Left, bool wordWrap = true, bool bold = false) {
    TextStyle style;
    style.font.size = 10;
    style.font.bold = bold;
    style.halign = halign;
    style.wordWrap = wordWrap;
    return style;
}

class CanvasTest : public ::testing::Test {
protected:
    std::filesystem::path Pdf(const std::string& name = "out.pdf") const { return temp.path() / name; }
    testsupport::TempFolder temp;
};

// A 16 x 16 picture whose top left quarter is black and the rest white; for 32 bits
// with an alpha mask the top right quarter is black but fully transparent.
std::string Bmp(int bpp, bool topDown, bool alphaMask = false) {
    const int width = 16, height = 16;
    const int stride = ((width * bpp + 31) / 32) * 4;
    const int paletteSize = bpp <= 8 ? 2 * 4 : 0;
    const int headerSize = alphaMask ? 124 : 40;
    const int offset = 14 + headerSize + paletteSize;
    std::string b(static_cast<std::size_t>(offset + stride * height), '\0');
    const auto put16 = [&](int at, int v) { b[at] = char(v & 0xFF), b[at + 1] = char((v >> 8) & 0xFF); };
    const auto put32 = [&](int at, std::uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, (v >> 16) & 0xFFFF); };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, static_cast<std::uint32_t>(offset));
    put32(14, static_cast<std::uint32_t>(headerSize));
    put32(18, width);
    put32(22, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(26, 1);
    put16(28, bpp);
    if (alphaMask) {
        put32(30, 3);  // bit fields
        put32(54, 0x00FF0000), put32(58, 0x0000FF00), put32(62, 0x000000FF), put32(66, 0xFF000000);
    }
    if (bpp <= 8) {
        put32(46, 2);                             // colours used
        put32(14 + headerSize + 4, 0x00FFFFFF);  // index 0 black, 1 white
    }
    for (int y = 0; y < height; ++y) {
        const int row = offset + stride * (topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2, left = x < width / 2;
            const bool black = top && left;
            if (bpp <= 8) {
                const int bit = x * bpp;
                if (!black) b[row + bit / 8] = char(b[row + bit / 8] | (1 << (8 - bpp - bit % 8)));
            } else {
                const int at = row + x * (bpp / 8);
                const bool transparent = alphaMask && top && !left;
                const char shade = black || transparent ? '\0' : '\xFF';
                b[at] = b[at + 1] = b[at + 2] = shade;
                if (bpp == 32) b[at + 3] = alphaMask && !transparent ? '\xFF' : '\0';
            }
        }
    }
    return b;
}

// The same picture as PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02\x00"
    "\x00\x00\x90\x91\x68\x36\x00\x00\x00\x1c\x49\x44\x41\x54\x78\xda\x63\x60\xc0\x01\xfe\xe3\x00\x0c\xa3\x1a\x68"
    "\xa2\xe1\x3f\x89\x60\x54\x03\x4d\x34\x00\x00\x57\x6d\x3d\xdf\x14\x67\x30\xf4\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    85);

} // namespace

TEST_F(CanvasTest, MetadataAndEmbeddedFontsReachTheFile) {
    PdfDocument pdf(Pdf().string(), {"013 - Resumo de contas à receber", "Brelix", "013 - Resumo de contas à receber",
                                     "BrelixSvcRegistro", platform::EncodeDateTime(2024, 5, 31, 14, 30, 0, 0)});
    Canvas& page = pdf.AddPage(kA4);
    page.Text({10, 10, 100, 8}, "Relatório com acentuação: ção, é, ü", Style());
    page.Text({10, 20, 100, 8}, "Negrito", Style(HAlign::Left, true, true));
    pdf.Finish();

    const auto info = PdfInfo(Pdf());
    EXPECT_EQ(info.at("Title"), "013 - Resumo de contas à receber");
    EXPECT_EQ(info.at("Author"), "Brelix");
    EXPECT_EQ(info.at("Subject"), "013 - Resumo de contas à receber");
    EXPECT_EQ(info.at("Creator"), "BrelixSvcRegistro");
    EXPECT_NE(info.at("CreationDate").find("2024"), std::string::npos);
    EXPECT_EQ(info.at("Pages"), "1");

    const auto fonts = PdfFonts(Pdf());
    ASSERT_EQ(fonts.size(), 2u);
    for (const auto& font : fonts) EXPECT_TRUE(font.embedded) << font.name;
    EXPECT_NE(fonts[0].name.find("LiberationSans"), std::string::npos) << fonts[0].name;
    const bool bold = fonts[0].name.find("Bold") != std::string::npos || fonts[1].name.find("Bold") != std::string::npos;
    EXPECT_TRUE(bold);
    EXPECT_NE(PdfPages(Pdf()).at(0).find("Relatório com acentuação: ção, é, ü"), std::string::npos)
        << PdfPages(Pdf()).at(0);
}

TEST_F(CanvasTest, PagesTakeTheirOwnSizeAndOrientation) {
    PdfDocument pdf(Pdf().string(), {});
    pdf.AddPage(Oriented(kA4, Orientation::Portrait)).Text({10, 10, 50, 8}, "um", Style());
    pdf.AddPage(Oriented(kA4, Orientation::Landscape)).Text({10, 10, 50, 8}, "dois", Style());
    pdf.AddPage(PageSize{80, 200}).Text({5, 5, 50, 8}, "tres", Style());
    pdf.Finish();
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf()),
              (std::vector<std::string>{"595.276 x 841.89", "841.89 x 595.276", "226.772 x 566.929"}));
    const auto pages = PdfPages(Pdf());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[1].find("dois"), std::string::npos);
}

TEST_F(CanvasTest, TextWrapsWithinTheCellOrStaysOnOneLineClipped) {
    const std::string text = "primeira segunda terceira quarta quinta";
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    page.Text({10, 10, 30, 30}, text, Style(HAlign::Left, true));
    page.Text({10, 60, 30, 6}, text, Style(HAlign::Left, false));
    page.Text({10, 90, 150, 6}, text, Style(HAlign::Left, false));
    pdf.Finish();

    const std::string page1 = PdfPages(Pdf()).at(0);
    EXPECT_EQ(page1.substr(0, page1.find("\n\n")), "primeira segunda\nterceira quarta\nquinta") << page1;
    const auto gray = RenderGray(Pdf(), 1);
    EXPECT_TRUE(gray.AnyDark(10, 10, 30, 30));
    EXPECT_TRUE(gray.AnyDark(10, 60, 30, 6));
    // Clipped: nothing of the one-line text beyond the cell, while the wide cell shows it.
    EXPECT_FALSE(gray.AnyDark(40.5, 60, 120, 6));
    EXPECT_TRUE(gray.AnyDark(40.5, 90, 120, 6));
}

TEST_F(CanvasTest, AlignmentPlacesTheTextInsideTheCell) {
    struct Case {
        HAlign halign;
        bool wordWrap;
        bool left, middle, right;  // dark pixels in the cell's thirds
    };
    const Case cases[] = {
        {HAlign::Left, true, true, false, false},   {HAlign::Center, true, false, true, false},
        {HAlign::Right, true, false, false, true},  {HAlign::Left, false, true, false, false},
        {HAlign::Center, false, false, true, false}, {HAlign::Right, false, false, false, true},
    };
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        page.Text({10, 10 + 12.0 * i, 120, 8}, "XX", Style(cases[i].halign, cases[i].wordWrap));
    pdf.Finish();
    const auto gray = RenderGray(Pdf(), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double top = 10 + 12.0 * i;
        EXPECT_EQ(gray.AnyDark(10, top, 40, 8), cases[i].left) << i;
        EXPECT_EQ(gray.AnyDark(50, top, 40, 8), cases[i].middle) << i;
        EXPECT_EQ(gray.AnyDark(90, top, 40, 8), cases[i].right) << i;
    }
}

TEST_F(CanvasTest, InvalidUtf8ShowsAsQuestionMarksAndLongTextsAreCut) {
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    page.Text({10, 10, 150, 8}, "Jo\xE3o e Mar\xC3\xADlia", Style());
    page.Text({10, 30, 150, 8}, std::string(1'000'000, 'W'), Style(HAlign::Left, false));
    pdf.Finish();
    EXPECT_NE(PdfPages(Pdf()).at(0).find("Jo?o e Marília"), std::string::npos);
    EXPECT_LT(std::filesystem::file_size(Pdf()), 200'000u);
}

TEST_F(CanvasTest, MeasuredHeightGrowsWithTheWrappedLines) {
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    const double one = page.TextHeight(100, "curto", Style());
    const double many = page.TextHeight(20, "uma frase longa que quebra em várias linhas", Style());
    EXPECT_GT(one, 3.5);  // 10 points are 3.5 mm
    EXPECT_LT(one, 6);
    EXPECT_GT(many, 3 * (one - 1));
}

// What a text measures before any page exists is what it takes on the page: a cell that
// wide shows it whole; a narrower one ends it in "…" inside its padding, never clipping
// it at an edge (a right-aligned amount would lose its first digits).
TEST_F(CanvasTest, AMeasuredWidthHoldsTheTextAndANarrowerCellEndsItInAnEllipsis) {
    const std::string valor = "R$ 1.234.567,89";
    const TextStyle direita = Style(HAlign::Right, false);
    MeasureCanvas medida;
    const double largura = medida.canvas().TextWidth(valor, direita);
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    EXPECT_DOUBLE_EQ(page.TextWidth(valor, direita), largura);
    page.Text({20, 10, largura, 8}, valor, direita);
    page.Text({20, 30, largura - 3, 8}, valor, direita);
    page.Text({20, 50, largura - 3, 8}, valor, Style(HAlign::Left, false));
    pdf.Finish();

    const auto palavras = testsupport::PdfWords(Pdf(), 1);
    const auto linha = [&](double topo) {
        std::vector<testsupport::PdfWord> achadas;
        for (const auto& palavra : palavras)
            if (palavra.top >= topo && palavra.bottom <= topo + 8) achadas.push_back(palavra);
        return achadas;
    };
    const auto inteira = linha(10);
    ASSERT_EQ(inteira.size(), 2u);
    EXPECT_EQ(inteira[1].text, "1.234.567,89");
    EXPECT_GE(inteira[0].left, 20);
    EXPECT_LE(inteira[1].right, 20 + largura);
    const auto gray = RenderGray(Pdf(), 1);
    for (const double topo : {30.0, 50.0}) {
        // The cut text starts and ends inside the padding, and the page keeps its words
        // (the hidden part as one run on the "…").
        EXPECT_FALSE(gray.AnyDark(10, topo, 10.4, 8)) << topo;
        EXPECT_FALSE(gray.AnyDark(20 + largura - 3 - 0.4, topo, 20, 8)) << topo;
        EXPECT_TRUE(gray.AnyDark(20, topo, largura - 3, 8)) << topo;
        std::string texto;
        for (const auto& palavra : linha(topo)) texto += (texto.empty() ? "" : " ") + palavra.text;
        EXPECT_EQ(texto, valor) << topo;
    }
}

TEST_F(CanvasTest, LinesFramesAndFills) {
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    page.Line(10, 10, 100, 10, 0.5);
    page.FrameRect({10, 30, 50, 20}, Frame{true, false, false, true, 0.5, kBlack});
    page.FillRect({100, 30, 20, 20}, Color{0x000000});
    pdf.Finish();
    const auto gray = RenderGray(Pdf(), 1);
    EXPECT_TRUE(gray.AnyDark(50, 9.5, 1, 1));
    EXPECT_TRUE(gray.AnyDark(9.5, 40, 1, 1));   // left side
    EXPECT_TRUE(gray.AnyDark(30, 49.5, 1, 1));  // bottom side
    EXPECT_FALSE(gray.AnyDark(59, 40, 2, 2));   // no right side
    EXPECT_FALSE(gray.AnyDark(30, 29, 2, 2));   // no top side
    EXPECT_TRUE(gray.AnyDark(105, 35, 10, 10));
}

TEST_F(CanvasTest, BmpAndPngPicturesKeepTheirRowsColumnsAndTransparency) {
    struct Case {
        const char* name;
        std::string bytes;
        bool topRightDark = false;
    };
    const Case cases[] = {
        {"bmp 1 bit", Bmp(1, false)},   {"bmp 4 bits", Bmp(4, false)},      {"bmp 8 bits", Bmp(8, false)},
        {"bmp 24 bits", Bmp(24, false)}, {"bmp 24 bits top-down", Bmp(24, true)}, {"bmp 32 bits", Bmp(32, false)},
        {"bmp 32 bits alpha", Bmp(32, false, true)}, {"png", kPng},
    };
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Image image = Image::Decode(cases[i].bytes);
        EXPECT_EQ(image.Width(), 16) << cases[i].name;
        page.DrawImage({10, 10 + 30.0 * i, 40, 20}, image, false);
    }
    pdf.Finish();
    const auto gray = RenderGray(Pdf(), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double top = 10 + 30.0 * i;
        EXPECT_LT(gray.At(20, top + 5), 100) << cases[i].name;   // top left
        EXPECT_GT(gray.At(40, top + 5), 160) << cases[i].name;   // top right (transparent stays white)
        EXPECT_GT(gray.At(20, top + 15), 160) << cases[i].name;  // bottom left
        EXPECT_GT(gray.At(40, top + 15), 160) << cases[i].name;
    }
}

TEST_F(CanvasTest, PicturesThatCannotBeReadAreRefusedWithTheirCause) {
    std::string huge = kPng;
    huge[16] = '\x00', huge[17] = '\x01', huge[18] = '\x86', huge[19] = '\xA0';  // 100,000 pixels wide
    std::string rle = Bmp(8, false);
    rle[30] = 1;  // RLE8
    std::string truncated = Bmp(24, false);
    truncated.resize(truncated.size() - 4);
    const std::pair<std::string, std::string> cases[] = {
        {"", "vazia"},
        {"\xFF\xD8\xFF\xE0 jpeg", "não reconhecido"},
        {huge, "grandes demais"},
        {rle, "comprimida"},
        {truncated, "truncada"},
        {kPng.substr(0, 40), "PNG"},
        {std::string("BM") + std::string(30, '\0'), "cabeçalho"},
    };
    for (const auto& [bytes, cause] : cases) {
        try {
            Image::Decode(bytes);
            ADD_FAILURE() << "accepted: " << cause;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
        }
    }
}

TEST_F(CanvasTest, BarcodesReadBackWithTheirData) {
    const std::string key = "35240512345678000199650010000012341000012345";
    const std::string address = "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + key + "|2|1|1|ABCDEF";
    PdfDocument pdf(Pdf().string(), {});
    Canvas& page = pdf.AddPage(kA4);
    page.DrawBarcode({20, 20, 120, 15}, EncodeBarcode(BarcodeKind::Code128, key));
    page.DrawBarcode({20, 60, 40, 40}, EncodeBarcode(BarcodeKind::QrCode, address));
    pdf.Finish();
    auto symbols = testsupport::PdfBarcodes(Pdf(), 1);
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"CODE-128:" + key, "QR-Code:" + address}));
}

TEST_F(CanvasTest, BarcodeDataThatCannotBeEncodedIsRefused) {
    EXPECT_THROW(EncodeBarcode(BarcodeKind::Code128, ""), ReportError);
    EXPECT_THROW(EncodeBarcode(BarcodeKind::QrCode, std::string(8000, '9')), ReportError);
    EXPECT_THROW(EncodeBarcode(BarcodeKind::Code128, std::string(200, 'A')), ReportError);
}

TEST_F(CanvasTest, TheFileAppearsOnlyWhenFinished) {
    testsupport::WriteFile(Pdf(), "previous");
    {
        PdfDocument pdf(Pdf().string(), {});
        pdf.AddPage(kA4).Text({10, 10, 50, 8}, "abandonado", Style());
    }  // destroyed without Finish, as when the work fails half way
    EXPECT_EQ(testsupport::ReadFile(Pdf()), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 1);

    PdfDocument pdf(Pdf().string(), {});
    pdf.AddPage(kA4).Text({10, 10, 50, 8}, "novo", Style());
    pdf.Finish();
    EXPECT_EQ(testsupport::ReadFile(Pdf()).substr(0, 5), "%PDF-");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(CanvasTest, AFileThatCannotBeWrittenIsReported) {
    EXPECT_THROW(PdfDocument((temp.path() / "missing" / "x.pdf").string(), {}), ReportError);
    PdfDocument empty(Pdf().string(), {});
    EXPECT_THROW(empty.Finish(), ReportError);
    EXPECT_FALSE(std::filesystem::exists(Pdf()));
}
