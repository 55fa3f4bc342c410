#include "NotaTeste.h"

#include <cstdio>

namespace testenota {

namespace {

std::string Decimal(double valor, int casas = 2) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "%.*f", casas, valor);
    return texto;
}

std::string Digitos(long long numero, int largura) {
    std::string texto = std::to_string(numero);
    return std::string(largura > static_cast<int>(texto.size()) ? largura - texto.size() : 0, '0') + texto;
}

// Text for an element: the five characters XML escapes.
std::string Escapa(const std::string& texto) {
    std::string saida;
    for (const char c : texto) {
        switch (c) {
        case '&': saida += "&amp;"; break;
        case '<': saida += "&lt;"; break;
        case '>': saida += "&gt;"; break;
        case '"': saida += "&quot;"; break;
        default: saida.push_back(c);
        }
    }
    return saida;
}

std::string Tag(const std::string& nome, const std::string& valor) {
    return "<" + nome + ">" + Escapa(valor) + "</" + nome + ">";
}

} // namespace

std::string Nota::Chave() const {
    return "52" "2403" "12345678000195" + Digitos(modelo, 2) + Digitos(serie, 3) + Digitos(numero, 9) + "1" +
           "87654321" + "7";
}

double Nota::TotalProdutos() const {
    double total = 0;
    for (const Item& item : itens) total += item.quantidade * item.unitario;
    return total;
}

std::string Nota::QrCode() const {
    return qrCode.empty() ? Url() + "?p=" + Chave() + "|2|" + std::to_string(tpAmb) + "|1|3A9F0C1B2D4E5F60718293A4B5C6D7E8F9A0B1C2"
                          : qrCode;
}

std::string Nota::Xml() const {
    const std::string chave = Chave();
    const double produtos = TotalProdutos();
    const double icms = produtos * 0.17;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" +
                      chave + "\" versao=\"4.00\">";
    xml += "<ide><cUF>52</cUF><cNF>87654321</cNF>" + Tag("natOp", "VENDA DE MERCADORIA ADQUIRIDA") +
           "<mod>" + std::to_string(modelo) + "</mod><serie>" + std::to_string(serie) + "</serie><nNF>" +
           std::to_string(numero) + "</nNF><dhEmi>2024-03-15T10:20:30-03:00</dhEmi>" +
           (modelo == 55 ? "<dhSaiEnt>2024-03-15T14:05:00-03:00</dhSaiEnt>" : "") + "<tpNF>" + std::to_string(tpNF) +
           "</tpNF><idDest>1</idDest><cMunFG>5208707</cMunFG><tpImp>" + (modelo == 65 ? "4" : "1") +
           "</tpImp><tpEmis>1</tpEmis><cDV>7</cDV><tpAmb>" + std::to_string(tpAmb) +
           "</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
           "<verProc>Gestoran 1.0</verProc></ide>";
    xml += "<emit><CNPJ>12345678000195</CNPJ>" + Tag("xNome", emitente) + Tag("xFant", fantasia) +
           "<enderEmit><xLgr>AVENIDA ANHANGUERA</xLgr><nro>1500</nro><xCpl>SALA 3</xCpl><xBairro>SETOR CENTRAL"
           "</xBairro><cMun>5208707</cMun><xMun>GOIÂNIA</xMun><UF>GO</UF><CEP>74043011</CEP><cPais>1058</cPais>"
           "<xPais>BRASIL</xPais><fone>6232125000</fone></enderEmit><IE>101234567</IE><CRT>" +
           std::to_string(crt) + "</CRT></emit>";
    if (!cpfCnpjDestinatario.empty()) {
        xml += "<dest>" + Tag(cpfCnpjDestinatario.size() == 11 ? "CPF" : "CNPJ", cpfCnpjDestinatario) +
               Tag("xNome", destinatario) +
               "<enderDest><xLgr>RUA 10</xLgr><nro>250</nro><xBairro>SETOR OESTE</xBairro><cMun>5208707</cMun>"
               "<xMun>GOIÂNIA</xMun><UF>GO</UF><CEP>74120020</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
               "<fone>62999887766</fone></enderDest><indIEDest>1</indIEDest><IE>109876543</IE></dest>";
    }
    for (std::size_t i = 0; i < itens.size(); ++i) {
        const Item& item = itens[i];
        const double total = item.quantidade * item.unitario;
        xml += "<det nItem=\"" + std::to_string(i + 1) + "\"><prod>" + Tag("cProd", item.codigo) +
               "<cEAN>SEM GTIN</cEAN>" + Tag("xProd", item.descricao) +
               "<NCM>10063021</NCM><CFOP>5102</CFOP>" + Tag("uCom", item.unidade) + "<qCom>" + Decimal(item.quantidade, 4) +
               "</qCom><vUnCom>" + Decimal(item.unitario, 10) + "</vUnCom><vProd>" + Decimal(total) +
               "</vProd><cEANTrib>SEM GTIN</cEANTrib>" + Tag("uTrib", item.unidade) + "<qTrib>" + Decimal(item.quantidade, 4) +
               "</qTrib><vUnTrib>" + Decimal(item.unitario, 10) + "</vUnTrib><indTot>1</indTot></prod><imposto>"
               "<vTotTrib>" + Decimal(total * 0.2) + "</vTotTrib>" +
               (crt == 1 ? "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"
                         : "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>" + Decimal(total) +
                               "</vBC><pICMS>17.00</pICMS><vICMS>" + Decimal(total * 0.17) + "</vICMS></ICMS00></ICMS>") +
               "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>" + Decimal(total) +
               "</vBC><pIPI>5.00</pIPI><vIPI>" + Decimal(total * 0.05) + "</vIPI></IPITrib></IPI></imposto>" +
               (item.infAdProd.empty() ? "" : Tag("infAdProd", item.infAdProd)) + "</det>";
    }
    xml += "<total><ICMSTot><vBC>" + Decimal(produtos) + "</vBC><vICMS>" + Decimal(icms) +
           "</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00"
           "</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" + Decimal(produtos) +
           "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>" +
           Decimal(produtos * 0.05) + "</vIPI><vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS>"
           "<vOutro>0.00</vOutro><vNF>" + Decimal(produtos) + "</vNF><vTotTrib>" + Decimal(vTotTrib) +
           "</vTotTrib></ICMSTot></total>";
    xml += modelo == 65 ? std::string("<transp><modFrete>9</modFrete></transp>")
                        : "<transp><modFrete>0</modFrete><transporta><CNPJ>11222333000181</CNPJ>"
                          "<xNome>TRANSPORTADORA RÁPIDA LTDA</xNome><IE>104455667</IE><xEnder>RODOVIA BR-153 KM 5"
                          "</xEnder><xMun>APARECIDA DE GOIÂNIA</xMun><UF>GO</UF></transporta><veicTransp><placa>ABC1D23"
                          "</placa><UF>GO</UF><RNTC>12345678</RNTC></veicTransp><vol><qVol>3</qVol><esp>CAIXA</esp>"
                          "<marca>SJ</marca><nVol>1-3</nVol><pesoL>25.500</pesoL><pesoB>27.250</pesoB></vol></transp>";
    if (!duplicatas.empty()) {
        xml += "<cobr><fat><nFat>" + std::to_string(numero) + "</nFat><vOrig>" + Decimal(produtos) +
               "</vOrig><vDesc>0.00</vDesc><vLiq>" + Decimal(produtos) + "</vLiq></fat>";
        for (const Duplicata& dup : duplicatas)
            xml += "<dup><nDup>" + dup.numero + "</nDup><dVenc>" + dup.vencimento + "</dVenc><vDup>" +
                   Decimal(dup.valor) + "</vDup></dup>";
        xml += "</cobr>";
    }
    xml += "<pag>";
    for (const Pagamento& pagamento : pagamentos)
        xml += "<detPag><tPag>" + pagamento.tPag + "</tPag>" + (pagamento.xPag.empty() ? "" : Tag("xPag", pagamento.xPag)) +
               "<vPag>" + Decimal(pagamento.valor) + "</vPag></detPag>";
    if (troco > 0) xml += "<vTroco>" + Decimal(troco) + "</vTroco>";
    xml += "</pag>";
    if (!infCpl.empty()) xml += "<infAdic>" + Tag("infCpl", infCpl) + "</infAdic>";
    xml += "</infNFe>";
    if (modelo == 65 && !semQrCode)
        xml += "<infNFeSupl>" + Tag("qrCode", QrCode()) + Tag("urlChave", "www.sefaz.go.gov.br/nfce/consulta") +
               "</infNFeSupl>";
    xml += "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>QUJD</SignatureValue></Signature>"
           "</NFe>";
    if (protocolo)
        xml += "<protNFe versao=\"4.00\"><infProt><tpAmb>" + std::to_string(tpAmb) +
               "</tpAmb><verAplic>GO4.0</verAplic><chNFe>" + (chaveProtocolo.empty() ? chave : chaveProtocolo) +
               "</chNFe><dhRecbto>2024-03-15T10:21:05-03:00</dhRecbto><nProt>152240012345678</nProt>"
               "<digVal>AbCdEf0123456789=</digVal><cStat>" + std::to_string(cStat) +
               "</cStat><xMotivo>" + (cStat == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado") +
               "</xMotivo></infProt></protNFe>";
    return xml + "</nfeProc>";
}

std::string EventoCancelamento(const std::string& chave) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
           "01\"><cOrgao>52</cOrgao><tpAmb>1</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-03-15T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento"
           "</descEvento><nProt>152240012345678</nProt><xJust>Venda cancelada pelo cliente</xJust></detEvento>"
           "</infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
           "</chNFe><tpEvento>110111</tpEvento><nProt>152240099999999</nProt></infEvento></retEvento>"
           "</procEventoNFe>";
}

} // namespace testenota
