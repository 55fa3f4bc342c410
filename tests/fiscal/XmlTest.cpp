#include "fiscal/Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fiscal::XmlDocument;
using fiscal::XmlError;

// The message of the refusal; empty when the document was read.
std::string Recusa(const std::string& bytes) {
    try {
        XmlDocument::Parse(bytes);
        return {};
    } catch (const XmlError& e) {
        return e.what();
    }
}

std::string Aninhado(int niveis) {
    std::string xml;
    for (int i = 0; i < niveis; ++i) xml += "<n>";
    for (int i = 0; i < niveis; ++i) xml += "</n>";
    return xml;
}

TEST(Xml, DocumentsFromOutsideCannotExpandReachOutOrExhaustTheService) {
    const std::string risonhos =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><r>&d;&d;&d;&d;</r>";
    const std::pair<std::string, std::string> casos[] = {
        {risonhos, "XML com declaração de tipo de documento (DOCTYPE) não é aceito"},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
         "XML com declaração de tipo de documento (DOCTYPE) não é aceito"},
        {"<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>",
         "XML com declaração de tipo de documento (DOCTYPE) não é aceito"},
        // The parser's own words, and where it stopped.
        {"<r>&x;</r>", "XML inválido: Entity 'x' not defined (linha 1)"},
        {"<a>\n<b></a>", "XML inválido: Premature end of data in tag a line 1 (linha 2)"},
        {"<a/><b/>", "XML inválido: Extra content at the end of the document (linha 1)"},
        {"", "XML vazio"},
        {std::string(fiscal::kMaxXmlBytes + 1, ' '), "XML maior que o permitido (10485760 bytes)"},
        {Aninhado(fiscal::kMaxXmlDepth + 1), "XML com profundidade maior que a permitida (64)"},
    };
    for (const auto& [xml, motivo] : casos) EXPECT_EQ(Recusa(xml), motivo) << xml.substr(0, 80);
    EXPECT_NE(Recusa(Aninhado(100000)), "");  // far beyond the parser's own limit: refused, no crash
    EXPECT_EQ(Recusa(Aninhado(fiscal::kMaxXmlDepth)), "");
}

TEST(Xml, ElementsAreFoundByLocalNameAndMissingOnesReadEmpty) {
    const auto doc = XmlDocument::Parse(
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<nfe:retDistDFeInt xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
        "<nfe:cStat>138</nfe:cStat><nfe:xMotivo>Documento localizado &amp; &lt;ok&gt; &#233;</nfe:xMotivo>"
        "<nfe:loteDistDFeInt><nfe:docZip NSU=\"1\">A</nfe:docZip><!-- nota --><nfe:docZip NSU=\"2\">B</nfe:docZip>"
        "<nfe:outro/></nfe:loteDistDFeInt></nfe:retDistDFeInt></soap:Body></soap:Envelope>");
    EXPECT_EQ(doc.Root().Name(), "Envelope");
    const auto ret = doc.Find("retDistDFeInt");
    ASSERT_TRUE(ret);
    EXPECT_EQ(ret.NamespaceUri(), "http://www.portalfiscal.inf.br/nfe");
    EXPECT_EQ(ret.Attribute("versao"), "1.01");
    EXPECT_EQ(ret.Integer("cStat"), 138);
    EXPECT_EQ(ret.Text("xMotivo"), "Documento localizado & <ok> é");
    const auto docs = ret.Child("loteDistDFeInt").Children("docZip");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].Attribute("NSU"), "2");
    EXPECT_EQ(docs[1].Text(), "B");
    EXPECT_EQ(ret.Child("loteDistDFeInt").Children().size(), 3u);
    EXPECT_EQ(doc.Root().Child("Body/retDistDFeInt/loteDistDFeInt/docZip").Text(), "A");

    const auto ausente = ret.Child("procNFe/NFe/infNFe");
    EXPECT_FALSE(ausente);
    EXPECT_EQ(ausente.Text("xNome"), "");
    EXPECT_EQ(ausente.Decimal("vNF"), 0);
    EXPECT_TRUE(ausente.Children().empty());
    EXPECT_FALSE(doc.Find("infNFe"));
    EXPECT_FALSE(XmlDocument().Root());
}

TEST(Xml, NumbersAreReadInTheLayoutsFormOnly) {
    const auto valor = [](const std::string& texto) {
        return XmlDocument::Parse("<v>" + texto + "</v>").Root().Decimal();
    };
    const std::pair<std::string, double> validos[] = {
        {"1234.56", 1234.56}, {"-0.01", -0.01}, {" 12.5\n", 12.5}, {"", 0}, {"0010", 10}, {"0.0000000001", 1e-10}};
    for (const auto& [texto, esperado] : validos) EXPECT_DOUBLE_EQ(valor(texto), esperado) << texto;
    for (const std::string texto : {"1,5", "1.234,56", "1.2.3", "1e3", "abc", "12a", "R$ 1"})
        EXPECT_THROW(valor(texto), XmlError) << texto;

    const auto doc = XmlDocument::Parse("<r><a>0042</a><b>-7</b><c>4.0</c></r>");
    EXPECT_EQ(doc.Root().Integer("a"), 42);
    EXPECT_EQ(doc.Root().Integer("b"), -7);
    try {
        doc.Root().Integer("c");
        ADD_FAILURE();
    } catch (const XmlError& e) {
        EXPECT_STREQ(e.what(), "Valor inteiro inválido em c: 4.0");
    }
}

TEST(Xml, DatesGiveTheWallClockTimeAsWritten) {
    const auto data = [](const std::string& texto) {
        return XmlDocument::Parse("<d>" + texto + "</d>").Root().DateTime();
    };
    const std::pair<std::string, platform::TDateTime> validos[] = {
        {"2024-03-15", platform::EncodeDate(2024, 3, 15)},
        {"2024-03-15T10:20:30-03:00", platform::EncodeDateTime(2024, 3, 15, 10, 20, 30, 0)},
        {"2024-03-15T23:59:59+01:00", platform::EncodeDateTime(2024, 3, 15, 23, 59, 59, 0)},
        {"2024-03-15T10:20:30Z", platform::EncodeDateTime(2024, 3, 15, 10, 20, 30, 0)},
        {"2024-03-15T10:20:30.25-03:00", platform::EncodeDateTime(2024, 3, 15, 10, 20, 30, 250)},
        {"2024-02-29T08:05", platform::EncodeDateTime(2024, 2, 29, 8, 5, 0, 0)},
        {"", platform::TDateTime{}},
    };
    for (const auto& [texto, esperado] : validos) EXPECT_EQ(data(texto), esperado) << texto;
    for (const std::string texto : {"15/03/2024", "2023-02-29", "2024-13-01", "2024-03-15T25:00:00",
                                    "2024-03-15T10:20:30-0300", "2024-03-15 10:20:30", "2024-3-15"})
        EXPECT_THROW(data(texto), XmlError) << texto;
}

} // namespace
