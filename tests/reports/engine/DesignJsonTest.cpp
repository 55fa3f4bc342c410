// The stored form of designs: what is saved reads back the same, and anything else is
// refused with the reason, never half read.
#include <gtest/gtest.h>

#include "platform/Base64.h"
#include "reports/engine/DesignJson.h"

using namespace report;

namespace {

// Moves members away from their defaults (landscape page, a margin, a variable, band flags, font,
// alignments, frame, fill, a binary picture, a group condition, a number format and a barcode
// kind), so a round trip that drops any of them is caught.
Design Sample() {
    Design design;
    design.name = "Report002";
    design.page.orientation = Orientation::Landscape;
    design.page.marginLeft = 7;
    design.variables["FSALDO"] = "0";
    Band& header = design.AddBand("pgHeader", BandKind::PageHeader, 20);
    header.firstPageOnly = true;
    header.reprintOnNewPage = true;
    ReportObject& title = header.Add(ObjectKind::Text, "memoTabela", {0, 0, 150, 6}, "Título [Page#]");
    title.style.font = Font{"Arial", 12, true, false, Color{0x203040}};
    title.style.halign = HAlign::Center;
    title.style.valign = VAlign::Bottom;
    title.style.wordWrap = false;
    title.frame = Frame{false, false, false, true, 0.3, kBlack};
    title.filled = true;
    title.fill = Color{0xEEEEEE};
    ReportObject& logo = header.Add(ObjectKind::Picture, "Logo", {160, 0, 20, 20});
    // The length 11 is given explicitly because the bytes hold a NUL and a 0xFF; built from the
    // literal alone, the string would stop at the NUL.
    logo.image = std::string("BM\0\xFF binary", 11);
    logo.keepAspect = false;
    design.AddBand("GroupHeader", BandKind::GroupHeader, 6).condition = "Dataset01.\"RETORNO\"";
    Band& master = design.AddBand("MasterData", BandKind::MasterData, 4.5);
    master.dataSet = "Dataset01";
    master.Add(ObjectKind::SystemText, "Total", {0, 0, 30, 4}, "[<Dataset01.\"V_TOTAL\">]").format =
        DisplayFormat::Of(DisplayFormat::Kind::Number, 3);
    master.Add(ObjectKind::Barcode, "Chave", {40, 0, 30, 4}).barcode = BarcodeKind::QrCode;
    // The footer names its header band; the loader refuses a footer whose group names no header.
    design.AddBand("GroupFooter", BandKind::GroupFooter, 6).group = "GroupHeader";
    return design;
}

// Passes only when LoadDesign throws ReportError with cause inside its message; a design that
// loads counts as a failure, and any other exception ends the test with an error.
void ExpectRefused(const std::string& bytes, const std::string& cause) {
    try {
        LoadDesign(bytes);
        ADD_FAILURE() << "accepted, expected: " << cause;
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
    }
}

} // namespace

TEST(DesignJson, ASavedDesignReadsBackTheSame) {
    const std::string saved = SaveDesign(Sample());
    const Design loaded = LoadDesign(saved);
    // Saving the loaded design must give the very same text, so any member lost or changed on the
    // way in shows as a difference.
    EXPECT_EQ(SaveDesign(loaded), saved);
    EXPECT_EQ(loaded.page.orientation, Orientation::Landscape);
    ASSERT_EQ(loaded.bands.size(), 4u);
    EXPECT_TRUE(loaded.bands[0].firstPageOnly);
    EXPECT_TRUE(loaded.bands[0].reprintOnNewPage);
    // The binary picture survives the text form byte for byte, embedded NUL included.
    EXPECT_EQ(loaded.bands[0].objects[1].image, std::string("BM\0\xFF binary", 11));
    EXPECT_EQ(loaded.bands[0].objects[0].style.font.color, Color{0x203040});
    EXPECT_EQ(loaded.bands[2].objects[1].barcode, BarcodeKind::QrCode);
    EXPECT_EQ(loaded.variables.at("FSALDO").AsString(), "0");
}

TEST(DesignJson, MembersLeftOutTakeTheirDefaults) {
    // Only the format marker, the version, one band and one object's name and text are given;
    // every other member must take its default.
    const Design design = LoadDesign(R"({"format": "brelix-report", "version": 1,
        "bands": [{"name": "MasterData", "kind": "masterData", "dataSet": "Dataset01",
                   "objects": [{"name": "A", "text": "x"}]}]})");
    // With no page given, the width is the default of 210.
    EXPECT_EQ(design.page.Size().width, 210);
    const ReportObject& object = design.bands.at(0).objects.at(0);
    EXPECT_EQ(object.kind, ObjectKind::Text);
    EXPECT_EQ(object.style.font.family, "Arial");
    EXPECT_TRUE(object.style.wordWrap);
    EXPECT_FALSE(object.filled);
}

TEST(DesignJson, AnythingElseIsRefusedWithItsReason) {
    // The thousand brackets are never closed: the input must be refused for its nesting depth,
    // with a message naming levels.
    std::string deep = R"({"format": "brelix-report", "version": 1, "x": )";
    for (int i = 0; i < 1000; ++i) deep += "[";
    // Each pair is an input and a piece its error must hold: not JSON at all (XML or empty), no
    // format marker, an unknown version, bands that are not a list, an unknown or missing band
    // kind, a height given as text with its path in the message, a font of size 0, a fill not in
    // #RRGGBB form, a picture not in Base64, names "B" and "b" counted as the same, a group footer
    // with no header, two data bands, and margins of 200 over a width of 150.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\"?><TfrxReport Version=\"6.9\"></TfrxReport>", "não é JSON"},
        {"", "não é JSON"},
        {R"({"bands": []})", "brelix-report"},
        {R"({"format": "brelix-report", "version": 2})", "Versão"},
        {R"({"format": "brelix-report", "version": 1, "bands": {}})", "modelo.bands não é uma lista"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "header"}]})", "desconhecido: header"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B"}]})", "sem kind"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "summary", "height": "5"}]})",
         "modelo.bands[0].height não é um número"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "summary",
            "objects": [{"name": "T", "font": {"size": 0}}]}]})", "fonte do objeto T"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "summary",
            "objects": [{"name": "T", "fill": "red"}]}]})", "#RRGGBB"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "summary",
            "objects": [{"name": "T", "image": "***"}]}]})", "Base64"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "B", "kind": "summary"},
            {"name": "b", "kind": "pageFooter"}]})", "Nome repetido"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "F", "kind": "groupFooter", "group": "G"}]})",
         "sem cabeçalho de grupo"},
        {R"({"format": "brelix-report", "version": 1, "bands": [{"name": "M1", "kind": "masterData"},
            {"name": "M2", "kind": "masterData"}]})", "Mais de uma banda de dados"},
        {R"({"format": "brelix-report", "version": 1, "page": {"width": 150, "margins": {"left": 100, "right": 100}}})", "Margens"},
        {deep, "níveis"},
        {std::string(kMaxDesignBytes + 1, ' '), "grande demais"},
    };
    // The oversized input is only spaces, which would also fail as not JSON; its expected cause
    // shows the size is checked before parsing.
    for (const auto& [bytes, cause] : cases) ExpectRefused(bytes, cause);
}
