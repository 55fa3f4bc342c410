#include "fiscal/DocumentoFiscal.h"

#include <gtest/gtest.h>

namespace {

using namespace fiscal;
using platform::EncodeDate;
using platform::EncodeDateTime;

// An authorised NF-e with two items (normal and simplified tax regime), freight,
// instalments, payments and additional information.
const char* const kNFeProc = R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">
 <NFe>
  <infNFe Id="NFe52240312345678000195550010000012341123456789" versao="4.00">
   <ide><cUF>52</cUF><cNF>12345678</cNF><natOp>Venda de mercadoria</natOp><mod>55</mod><serie>1</serie>
    <nNF>1234</nNF><dhEmi>2024-03-15T10:20:30-03:00</dhEmi><dhSaiEnt>2024-03-15T11:00:00-03:00</dhSaiEnt>
    <tpNF>1</tpNF><idDest>2</idDest><cMunFG>5208707</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>9</cDV>
    <tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal><indPres>1</indPres><procEmi>0</procEmi>
    <verProc>Gestoran 1.0</verProc></ide>
   <emit><CNPJ>12345678000195</CNPJ><xNome>LOJA EXEMPLO LTDA</xNome><xFant>LOJA DA PRAÇA</xFant>
    <enderEmit><xLgr>Rua 1</xLgr><nro>100</nro><xCpl>Sala 2</xCpl><xBairro>Centro</xBairro><cMun>5208707</cMun>
     <xMun>Goiânia</xMun><UF>GO</UF><CEP>74000000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>6232220000</fone>
    </enderEmit><IE>101234567</IE><CRT>3</CRT></emit>
   <dest><CPF>01234567890</CPF><xNome>JOSÉ DA SILVA</xNome>
    <enderDest><xLgr>Av. Paulista</xLgr><nro>1000</nro><xBairro>Bela Vista</xBairro><cMun>3550308</cMun>
     <xMun>São Paulo</xMun><UF>SP</UF><CEP>01310100</CEP></enderDest><indIEDest>9</indIEDest>
    <email>jose@exemplo.test</email></dest>
   <det nItem="1"><prod><cProd>001</cProd><cEAN>7891234567895</cEAN><xProd>Café torrado 500g</xProd>
     <NCM>09012100</NCM><CFOP>6102</CFOP><uCom>UN</uCom><qCom>3.0000</qCom><vUnCom>15.9900000000</vUnCom>
     <vProd>47.97</vProd><cEANTrib>7891234567895</cEANTrib><uTrib>UN</uTrib><qTrib>3.0000</qTrib>
     <vUnTrib>15.9900000000</vUnTrib><vDesc>1.97</vDesc><indTot>1</indTot></prod>
    <imposto><vTotTrib>12.34</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>46.00</vBC>
     <pICMS>12.00</pICMS><vICMS>5.52</vICMS></ICMS00></ICMS>
     <IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>46.00</vBC><pIPI>5.00</pIPI><vIPI>2.30</vIPI></IPITrib></IPI>
    </imposto><infAdProd>Lote 42</infAdProd></det>
   <det nItem="2"><prod><cProd>002</cProd><cEAN>SEM GTIN</cEAN><xProd>Filtro de papel</xProd><NCM>48236900</NCM>
     <CFOP>6102</CFOP><uCom>CX</uCom><qCom>1.0000</qCom><vUnCom>4.0300000000</vUnCom><vProd>4.03</vProd>
     <indTot>1</indTot></prod>
    <imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>
     <IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI></imposto></det>
   <total><ICMSTot><vBC>46.00</vBC><vICMS>5.52</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>
    <vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>52.00</vProd>
    <vFrete>10.00</vFrete><vSeg>0.00</vSeg><vDesc>1.97</vDesc><vII>0.00</vII><vIPI>2.30</vIPI>
    <vIPIDevol>0.00</vIPIDevol><vPIS>0.34</vPIS><vCOFINS>1.56</vCOFINS><vOutro>0.00</vOutro><vNF>62.33</vNF>
    <vTotTrib>12.34</vTotTrib></ICMSTot></total>
   <transp><modFrete>0</modFrete><transporta><CNPJ>98765432000110</CNPJ><xNome>TRANSPORTES RÁPIDOS</xNome>
     <IE>ISENTO</IE><xEnder>Rod. BR-153</xEnder><xMun>Anápolis</xMun><UF>GO</UF></transporta>
    <veicTransp><placa>ABC1D23</placa><UF>GO</UF></veicTransp>
    <vol><qVol>2</qVol><esp>CAIXA</esp><marca>LOJA</marca><nVol>1-2</nVol><pesoL>1.500</pesoL><pesoB>1.750</pesoB></vol>
   </transp>
   <cobr><fat><nFat>1234</nFat><vOrig>62.33</vOrig><vDesc>0.00</vDesc><vLiq>62.33</vLiq></fat>
    <dup><nDup>001</nDup><dVenc>2024-04-15</dVenc><vDup>31.16</vDup></dup>
    <dup><nDup>002</nDup><dVenc>2024-05-15</dVenc><vDup>31.17</vDup></dup></cobr>
   <pag><detPag><indPag>1</indPag><tPag>15</tPag><vPag>62.33</vPag></detPag></pag>
   <infAdic><infAdFisco>Fisco</infAdFisco><infCpl>Pedido 77; entregar pela manhã</infCpl>
    <obsCont xCampo="Vendedor"><xTexto>Maria</xTexto></obsCont></infAdic>
  </infNFe>
  <Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo/><SignatureValue>QUJD</SignatureValue></Signature>
 </NFe>
 <protNFe versao="4.00"><infProt><tpAmb>2</tpAmb><verAplic>GO4.0</verAplic>
  <chNFe>52240312345678000195550010000012341123456789</chNFe><dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto>
  <nProt>152240000012345</nProt><digVal>abc=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>
 </infProt></protNFe>
</nfeProc>)";

TEST(DocumentoFiscal, AnAuthorisedNFeWithEveryPartThePrintoutShows) {
    const NFe nfe = LeNFe(XmlDocument::Parse(kNFeProc));
    EXPECT_EQ(nfe.versao, "4.00");
    EXPECT_EQ(nfe.chave, "52240312345678000195550010000012341123456789");
    EXPECT_EQ(nfe.ide.natOp, "Venda de mercadoria");
    EXPECT_EQ(nfe.ide.mod, 55);
    EXPECT_EQ(nfe.ide.serie, 1);
    EXPECT_EQ(nfe.ide.nNF, 1234);
    EXPECT_EQ(nfe.ide.dhEmi, EncodeDateTime(2024, 3, 15, 10, 20, 30, 0));
    EXPECT_EQ(nfe.ide.dhSaiEnt, EncodeDateTime(2024, 3, 15, 11, 0, 0, 0));
    EXPECT_EQ(nfe.ide.tpNF, 1);
    EXPECT_EQ(nfe.ide.tpAmb, 2);
    EXPECT_EQ(nfe.ide.cMunFG, "5208707");

    EXPECT_EQ(nfe.emit.CNPJCPF, "12345678000195");
    EXPECT_EQ(nfe.emit.xFant, "LOJA DA PRAÇA");
    EXPECT_EQ(nfe.emit.enderEmit.xMun, "Goiânia");
    EXPECT_EQ(nfe.emit.enderEmit.CEP, "74000000");
    EXPECT_EQ(nfe.emit.CRT, 3);
    EXPECT_EQ(nfe.dest.CNPJCPF, "01234567890");
    EXPECT_EQ(nfe.dest.enderDest.UF, "SP");
    EXPECT_EQ(nfe.dest.indIEDest, 9);
    EXPECT_EQ(nfe.dest.email, "jose@exemplo.test");

    ASSERT_EQ(nfe.det.size(), 2u);
    const NFeDet& cafe = nfe.det[0];
    EXPECT_EQ(cafe.nItem, 1);
    EXPECT_EQ(cafe.prod.xProd, "Café torrado 500g");
    EXPECT_EQ(cafe.prod.NCM, "09012100");
    EXPECT_DOUBLE_EQ(cafe.prod.qCom, 3);
    EXPECT_DOUBLE_EQ(cafe.prod.vUnCom, 15.99);
    EXPECT_DOUBLE_EQ(cafe.prod.vDesc, 1.97);
    EXPECT_EQ(cafe.ICMS.grupo, "ICMS00");
    EXPECT_EQ(cafe.ICMS.CST, "00");
    EXPECT_DOUBLE_EQ(cafe.ICMS.vICMS, 5.52);
    EXPECT_EQ(cafe.IPI.CST, "50");
    EXPECT_DOUBLE_EQ(cafe.IPI.vIPI, 2.30);
    EXPECT_DOUBLE_EQ(cafe.vTotTrib, 12.34);
    EXPECT_EQ(cafe.infAdProd, "Lote 42");
    const NFeDet& filtro = nfe.det[1];
    EXPECT_EQ(filtro.ICMS.grupo, "ICMSSN102");
    EXPECT_EQ(filtro.ICMS.CST, "102");  // the CSOSN of the simplified regime
    EXPECT_EQ(filtro.IPI.CST, "53");
    EXPECT_DOUBLE_EQ(filtro.IPI.vIPI, 0);

    EXPECT_DOUBLE_EQ(nfe.total.vProd, 52);
    EXPECT_DOUBLE_EQ(nfe.total.vFrete, 10);
    EXPECT_DOUBLE_EQ(nfe.total.vNF, 62.33);
    EXPECT_DOUBLE_EQ(nfe.total.vCOFINS, 1.56);
    EXPECT_EQ(nfe.transp.transporta.xNome, "TRANSPORTES RÁPIDOS");
    EXPECT_EQ(nfe.transp.veicTransp.placa, "ABC1D23");
    ASSERT_EQ(nfe.transp.vol.size(), 1u);
    EXPECT_DOUBLE_EQ(nfe.transp.vol[0].pesoB, 1.75);
    EXPECT_EQ(nfe.cobr.fat.nFat, "1234");
    ASSERT_EQ(nfe.cobr.dup.size(), 2u);
    EXPECT_EQ(nfe.cobr.dup[1].dVenc, EncodeDate(2024, 5, 15));
    EXPECT_DOUBLE_EQ(nfe.cobr.dup[1].vDup, 31.17);
    ASSERT_EQ(nfe.pag.detPag.size(), 1u);
    EXPECT_EQ(nfe.pag.detPag[0].tPag, "15");
    EXPECT_EQ(nfe.infAdic.infCpl, "Pedido 77; entregar pela manhã");
    ASSERT_EQ(nfe.infAdic.obsCont.size(), 1u);
    EXPECT_EQ(nfe.infAdic.obsCont[0].xCampo, "Vendedor");
    EXPECT_EQ(nfe.infAdic.obsCont[0].xTexto, "Maria");

    EXPECT_EQ(nfe.protNFe.cStat, 100);
    EXPECT_EQ(nfe.protNFe.nProt, "152240000012345");
    EXPECT_EQ(nfe.protNFe.dhRecbto, EncodeDateTime(2024, 3, 15, 10, 21, 5, 0));
    EXPECT_TRUE(nfe.infNFeSupl.qrCode.empty());
}

TEST(DocumentoFiscal, AnNFCeCarriesItsQrCodeAndADocumentWithoutProtocolReadsEmpty) {
    const NFe nfce = LeNFe(XmlDocument::Parse(
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
        "<infNFe Id=\"NFe52240312345678000195650010000000071123456789\" "
        "versao=\"4.00\"><ide><mod>65</mod><nNF>7</nNF><dhEmi>2024-03-15T20:00:00-03:00</dhEmi></ide>"
        "<pag><detPag><tPag>01</tPag><vPag>50.00</vPag></detPag><detPag><tPag>03</tPag><vPag>20.00</vPag>"
        "<card><tBand>02</tBand><cAut>A1</cAut></card></detPag><vTroco>5.00</vTroco></pag></infNFe>"
        "<infNFeSupl><qrCode><![CDATA[https://nfe.sefaz.go.gov.br/nfeweb/sites/nfce/d?p=5224|2|2|1|ABC&x=1]]></qrCode>"
        "<urlChave>www.sefaz.go.gov.br/nfce/consulta</urlChave></infNFeSupl></NFe>"));
    EXPECT_EQ(nfce.ide.mod, 65);
    EXPECT_EQ(nfce.infNFeSupl.qrCode, "https://nfe.sefaz.go.gov.br/nfeweb/sites/nfce/d?p=5224|2|2|1|ABC&x=1");
    EXPECT_EQ(nfce.infNFeSupl.urlChave, "www.sefaz.go.gov.br/nfce/consulta");
    ASSERT_EQ(nfce.pag.detPag.size(), 2u);
    EXPECT_EQ(nfce.pag.detPag[1].card.tBand, "02");
    EXPECT_DOUBLE_EQ(nfce.pag.vTroco, 5);
    EXPECT_EQ(nfce.protNFe.cStat, 0);
    EXPECT_TRUE(nfce.dest.xNome.empty());
    EXPECT_TRUE(nfce.det.empty());
}

TEST(DocumentoFiscal, EventsVoidingsAndTheDistributionAnswer) {
    const NFeEvento cancelamento = LeEvento(XmlDocument::Parse(
        "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\">"
        "<infEvento Id=\"ID1101115224031234567800019555001000001234112345678901\"><cOrgao>52</cOrgao><tpAmb>1</tpAmb>"
        "<CNPJ>12345678000195</CNPJ><chNFe>52240312345678000195550010000012341123456789</chNFe>"
        "<dhEvento>2024-03-16T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
        "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
        "<nProt>152240000012345</nProt><xJust>Erro na digitação do pedido</xJust></detEvento></infEvento></evento>"
        "<retEvento versao=\"1.00\"><infEvento><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
        "<tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento>"
        "<dhRegEvento>2024-03-16T09:00:05-03:00</dhRegEvento><nProt>152240000099999</nProt></infEvento></retEvento>"
        "</procEventoNFe>"));
    EXPECT_EQ(cancelamento.tpEvento, "110111");
    EXPECT_EQ(cancelamento.descEvento, "Cancelamento");
    EXPECT_EQ(cancelamento.xJust, "Erro na digitação do pedido");
    EXPECT_EQ(cancelamento.nProt, "152240000012345");
    EXPECT_EQ(cancelamento.retEvento.cStat, 135);
    EXPECT_EQ(cancelamento.retEvento.nProt, "152240000099999");
    EXPECT_EQ(cancelamento.retEvento.dhRegEvento, EncodeDateTime(2024, 3, 16, 9, 0, 5, 0));

    const NFeInutilizacao inutilizacao = LeInutilizacao(XmlDocument::Parse(
        "<procInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><inutNFe versao=\"4.00\">"
        "<infInut Id=\"ID52241234567800019565001000000010000000015\"><tpAmb>1</tpAmb><xServ>INUTILIZAR</xServ>"
        "<cUF>52</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni>"
        "<nNFFin>15</nNFFin><xJust>Falha no sistema de emissão</xJust></infInut></inutNFe>"
        "<retInutNFe versao=\"4.00\"><infInut><cStat>102</cStat><xMotivo>Inutilização de número homologado</xMotivo>"
        "<dhRecbto>2024-03-17T08:00:00-03:00</dhRecbto><nProt>152240000055555</nProt></infInut></retInutNFe>"
        "</procInutNFe>"));
    EXPECT_EQ(inutilizacao.mod, 65);
    EXPECT_EQ(inutilizacao.nNFIni, 10);
    EXPECT_EQ(inutilizacao.nNFFin, 15);
    EXPECT_EQ(inutilizacao.retInutNFe.cStat, 102);
    EXPECT_EQ(inutilizacao.retInutNFe.nProt, "152240000055555");

    const auto resposta = XmlDocument::Parse(
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
        "<nfeDistDFeInteresseResult><retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
        "<tpAmb>1</tpAmb><verAplic>1.5.11</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
        "<dhResp>2024-03-18T10:00:00-03:00</dhResp><ultNSU>000000000000123</ultNSU><maxNSU>000000000000130</maxNSU>"
        "<loteDistDFeInt><docZip NSU=\"000000000000122\" schema=\"resNFe_v1.01\">H4sIAAAA</docZip>"
        "<docZip NSU=\"000000000000123\" schema=\"procNFe_v4.00\">H4sIBBBB</docZip></loteDistDFeInt>"
        "</retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>");
    const RetornoDistribuicao retorno = LeRetornoDistribuicao(resposta);
    EXPECT_EQ(retorno.cStat, 138);
    EXPECT_EQ(retorno.ultNSU, "000000000000123");
    EXPECT_EQ(retorno.maxNSU, "000000000000130");
    ASSERT_EQ(retorno.docZip.size(), 2u);
    EXPECT_EQ(retorno.docZip[0].schema, "resNFe_v1.01");
    EXPECT_EQ(retorno.docZip[1].NSU, "000000000000123");
    EXPECT_EQ(retorno.docZip[1].conteudo, "H4sIBBBB");

    const ResumoNFe resumo = LeResumoNFe(XmlDocument::Parse(
        "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
        "<chNFe>35240398765432000110550010000045671000045678</chNFe><CNPJ>98765432000110</CNPJ>"
        "<xNome>FORNECEDOR S/A</xNome><IE>123456789</IE><dhEmi>2024-03-14T15:30:00-03:00</dhEmi><tpNF>1</tpNF>"
        "<vNF>1500.75</vNF><digVal>xyz=</digVal><dhRecbto>2024-03-14T15:31:00-03:00</dhRecbto>"
        "<nProt>135240000011111</nProt><cSitNFe>1</cSitNFe></resNFe>"));
    EXPECT_EQ(resumo.xNome, "FORNECEDOR S/A");
    EXPECT_DOUBLE_EQ(resumo.vNF, 1500.75);
    EXPECT_EQ(resumo.cSitNFe, "1");
    EXPECT_EQ(resumo.dhEmi, EncodeDateTime(2024, 3, 14, 15, 30, 0, 0));

    const ResumoEvento resumoEvento = LeResumoEvento(XmlDocument::Parse(
        "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao>"
        "<CPF>01234567890</CPF><chNFe>35240398765432000110550010000045671000045678</chNFe>"
        "<dhEvento>2024-03-15T08:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
        "<xEvento>Cancelamento</xEvento><dhRecbto>2024-03-15T08:00:02-03:00</dhRecbto><nProt>135240000022222</nProt>"
        "</resEvento>"));
    EXPECT_EQ(resumoEvento.CNPJCPF, "01234567890");
    EXPECT_EQ(resumoEvento.tpEvento, "110111");
    EXPECT_EQ(resumoEvento.nSeqEvento, 1);
}

TEST(DocumentoFiscal, ADocumentOfAnotherKindOrWithABadValueIsRefused) {
    EXPECT_THROW(LeNFe(XmlDocument::Parse("<resNFe><chNFe>1</chNFe></resNFe>")), XmlError);
    EXPECT_THROW(LeEvento(XmlDocument::Parse("<nfeProc/>")), XmlError);
    EXPECT_THROW(LeRetornoDistribuicao(XmlDocument::Parse("<retConsStatServ/>")), XmlError);
    try {
        LeNFe(XmlDocument::Parse("<NFe><infNFe><total><ICMSTot><vNF>62,33</vNF></ICMSTot></total></infNFe></NFe>"));
        ADD_FAILURE();
    } catch (const XmlError& e) {
        EXPECT_STREQ(e.what(), "Valor numérico inválido em vNF: 62,33");
    }
    EXPECT_THROW(LeNFe(XmlDocument::Parse("<NFe><infNFe><det nItem=\"1x\"/></infNFe></NFe>")), XmlError);
}

} // namespace
