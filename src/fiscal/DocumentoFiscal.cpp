#include "fiscal/DocumentoFiscal.h"

#include <charconv>

namespace fiscal {
namespace {

XmlElement Exige(const XmlDocument& documento, std::string_view nome) {
    const XmlElement elemento = documento.Find(nome);
    if (!elemento) throw XmlError("Documento sem o elemento " + std::string(nome));
    return elemento;
}

int Inteiro(const XmlElement& e, std::string_view caminho) { return static_cast<int>(e.Integer(caminho)); }

std::string CNPJCPF(const XmlElement& e) {
    const std::string cnpj = e.Text("CNPJ");
    return cnpj.empty() ? e.Text("CPF") : cnpj;
}

// Older layouts date the document (dEmi, dSaiEnt) where newer ones stamp it (dhEmi ...).
platform::TDateTime DataOuDataHora(const XmlElement& e, std::string_view dataHora, std::string_view data) {
    return e.Child(dataHora) ? e.DateTime(dataHora) : e.DateTime(data);
}

NFeEndereco Endereco(const XmlElement& e) {
    return {e.Text("xLgr"), e.Text("nro"),  e.Text("xCpl"),  e.Text("xBairro"), e.Text("cMun"), e.Text("xMun"),
            e.Text("UF"),   e.Text("CEP"),  e.Text("cPais"), e.Text("xPais"),   e.Text("fone")};
}

NFeIde Ide(const XmlElement& e) {
    NFeIde ide;
    ide.cUF = e.Text("cUF");
    ide.cNF = e.Text("cNF");
    ide.natOp = e.Text("natOp");
    ide.cMunFG = e.Text("cMunFG");
    ide.verProc = e.Text("verProc");
    ide.xJust = e.Text("xJust");
    ide.mod = Inteiro(e, "mod");
    ide.serie = Inteiro(e, "serie");
    ide.nNF = Inteiro(e, "nNF");
    ide.dhEmi = DataOuDataHora(e, "dhEmi", "dEmi");
    ide.dhSaiEnt = DataOuDataHora(e, "dhSaiEnt", "dSaiEnt");
    ide.dhCont = e.DateTime("dhCont");
    ide.tpNF = Inteiro(e, "tpNF");
    ide.idDest = Inteiro(e, "idDest");
    ide.tpImp = Inteiro(e, "tpImp");
    ide.tpEmis = Inteiro(e, "tpEmis");
    ide.cDV = Inteiro(e, "cDV");
    ide.tpAmb = Inteiro(e, "tpAmb");
    ide.finNFe = Inteiro(e, "finNFe");
    ide.indFinal = Inteiro(e, "indFinal");
    ide.indPres = Inteiro(e, "indPres");
    ide.procEmi = Inteiro(e, "procEmi");
    return ide;
}

NFeEmit Emit(const XmlElement& e) {
    NFeEmit emit;
    emit.CNPJCPF = CNPJCPF(e);
    emit.xNome = e.Text("xNome");
    emit.xFant = e.Text("xFant");
    emit.IE = e.Text("IE");
    emit.IEST = e.Text("IEST");
    emit.IM = e.Text("IM");
    emit.CNAE = e.Text("CNAE");
    emit.enderEmit = Endereco(e.Child("enderEmit"));
    emit.CRT = Inteiro(e, "CRT");
    return emit;
}

NFeDest Dest(const XmlElement& e) {
    NFeDest dest;
    dest.CNPJCPF = CNPJCPF(e);
    dest.idEstrangeiro = e.Text("idEstrangeiro");
    dest.xNome = e.Text("xNome");
    dest.IE = e.Text("IE");
    dest.ISUF = e.Text("ISUF");
    dest.IM = e.Text("IM");
    dest.email = e.Text("email");
    dest.enderDest = Endereco(e.Child("enderDest"));
    dest.indIEDest = Inteiro(e, "indIEDest");
    return dest;
}

NFeICMS ICMS(const XmlElement& icms) {
    NFeICMS r;
    const auto grupos = icms.Children();
    if (grupos.empty()) return r;
    const XmlElement& g = grupos.front();
    r.grupo = g.Name();
    r.orig = g.Text("orig");
    r.CST = g.Child("CST") ? g.Text("CST") : g.Text("CSOSN");
    r.vBC = g.Decimal("vBC");
    r.pRedBC = g.Decimal("pRedBC");
    r.pICMS = g.Decimal("pICMS");
    r.vICMS = g.Decimal("vICMS");
    r.vBCST = g.Decimal("vBCST");
    r.pICMSST = g.Decimal("pICMSST");
    r.vICMSST = g.Decimal("vICMSST");
    r.vICMSDeson = g.Decimal("vICMSDeson");
    r.vFCP = g.Decimal("vFCP");
    r.vFCPST = g.Decimal("vFCPST");
    r.pCredSN = g.Decimal("pCredSN");
    r.vCredICMSSN = g.Decimal("vCredICMSSN");
    return r;
}

NFeIPI IPI(const XmlElement& ipi) {
    NFeIPI r;
    const XmlElement tributado = ipi.Child("IPITrib");
    r.CST = tributado ? tributado.Text("CST") : ipi.Text("IPINT/CST");
    r.vBC = tributado.Decimal("vBC");
    r.pIPI = tributado.Decimal("pIPI");
    r.vIPI = tributado.Decimal("vIPI");
    return r;
}

NFeDet Det(const XmlElement& e) {
    NFeDet det;
    const std::string item = e.Attribute("nItem");
    const auto [fim, erro] = std::from_chars(item.data(), item.data() + item.size(), det.nItem);
    if (!item.empty() && (erro != std::errc() || fim != item.data() + item.size()))
        throw XmlError("Número de item inválido: " + item);
    const XmlElement p = e.Child("prod");
    NFeProd& prod = det.prod;
    prod.cProd = p.Text("cProd");
    prod.cEAN = p.Text("cEAN");
    prod.xProd = p.Text("xProd");
    prod.NCM = p.Text("NCM");
    prod.CEST = p.Text("CEST");
    prod.CFOP = p.Text("CFOP");
    prod.uCom = p.Text("uCom");
    prod.cEANTrib = p.Text("cEANTrib");
    prod.uTrib = p.Text("uTrib");
    prod.xPed = p.Text("xPed");
    prod.nItemPed = p.Text("nItemPed");
    prod.qCom = p.Decimal("qCom");
    prod.vUnCom = p.Decimal("vUnCom");
    prod.vProd = p.Decimal("vProd");
    prod.qTrib = p.Decimal("qTrib");
    prod.vUnTrib = p.Decimal("vUnTrib");
    prod.vFrete = p.Decimal("vFrete");
    prod.vSeg = p.Decimal("vSeg");
    prod.vDesc = p.Decimal("vDesc");
    prod.vOutro = p.Decimal("vOutro");
    prod.indTot = Inteiro(p, "indTot");
    const XmlElement imposto = e.Child("imposto");
    det.ICMS = ICMS(imposto.Child("ICMS"));
    det.IPI = IPI(imposto.Child("IPI"));
    det.vTotTrib = imposto.Decimal("vTotTrib");
    det.infAdProd = e.Text("infAdProd");
    return det;
}

NFeICMSTot Total(const XmlElement& t) {
    NFeICMSTot r;
    r.vBC = t.Decimal("vBC");
    r.vICMS = t.Decimal("vICMS");
    r.vICMSDeson = t.Decimal("vICMSDeson");
    r.vFCP = t.Decimal("vFCP");
    r.vBCST = t.Decimal("vBCST");
    r.vST = t.Decimal("vST");
    r.vFCPST = t.Decimal("vFCPST");
    r.vFCPSTRet = t.Decimal("vFCPSTRet");
    r.vProd = t.Decimal("vProd");
    r.vFrete = t.Decimal("vFrete");
    r.vSeg = t.Decimal("vSeg");
    r.vDesc = t.Decimal("vDesc");
    r.vII = t.Decimal("vII");
    r.vIPI = t.Decimal("vIPI");
    r.vIPIDevol = t.Decimal("vIPIDevol");
    r.vPIS = t.Decimal("vPIS");
    r.vCOFINS = t.Decimal("vCOFINS");
    r.vOutro = t.Decimal("vOutro");
    r.vNF = t.Decimal("vNF");
    r.vTotTrib = t.Decimal("vTotTrib");
    return r;
}

NFeTransp Transp(const XmlElement& e) {
    NFeTransp r;
    r.modFrete = Inteiro(e, "modFrete");
    const XmlElement t = e.Child("transporta");
    r.transporta = {CNPJCPF(t), t.Text("xNome"), t.Text("IE"), t.Text("xEnder"), t.Text("xMun"), t.Text("UF")};
    const XmlElement v = e.Child("veicTransp");
    r.veicTransp = {v.Text("placa"), v.Text("UF"), v.Text("RNTC")};
    for (const auto& vol : e.Children("vol"))
        r.vol.push_back({vol.Decimal("qVol"), vol.Decimal("pesoL"), vol.Decimal("pesoB"), vol.Text("esp"),
                         vol.Text("marca"), vol.Text("nVol")});
    return r;
}

NFeCobr Cobr(const XmlElement& e) {
    NFeCobr r;
    const XmlElement fat = e.Child("fat");
    r.fat.nFat = fat.Text("nFat");
    r.fat.vOrig = fat.Decimal("vOrig");
    r.fat.vDesc = fat.Decimal("vDesc");
    r.fat.vLiq = fat.Decimal("vLiq");
    for (const auto& dup : e.Children("dup"))
        r.dup.push_back({dup.Text("nDup"), dup.DateTime("dVenc"), dup.Decimal("vDup")});
    return r;
}

NFePag Pag(const XmlElement& e) {
    NFePag r;
    for (const auto& d : e.Children("detPag")) {
        NFeDetPag p;
        p.indPag = Inteiro(d, "indPag");
        p.tPag = d.Text("tPag");
        p.xPag = d.Text("xPag");
        p.vPag = d.Decimal("vPag");
        p.card = {d.Text("card/CNPJ"), d.Text("card/tBand"), d.Text("card/cAut")};
        r.detPag.push_back(std::move(p));
    }
    r.vTroco = e.Decimal("vTroco");
    return r;
}

NFeInfAdic InfAdic(const XmlElement& e) {
    NFeInfAdic r;
    r.infAdFisco = e.Text("infAdFisco");
    r.infCpl = e.Text("infCpl");
    for (const auto& obs : e.Children("obsCont")) r.obsCont.push_back({obs.Attribute("xCampo"), obs.Text("xTexto")});
    return r;
}

NFeProt Prot(const XmlElement& e) {
    NFeProt r;
    r.tpAmb = Inteiro(e, "tpAmb");
    r.cStat = Inteiro(e, "cStat");
    r.verAplic = e.Text("verAplic");
    r.chNFe = e.Text("chNFe");
    r.nProt = e.Text("nProt");
    r.digVal = e.Text("digVal");
    r.xMotivo = e.Text("xMotivo");
    r.dhRecbto = e.DateTime("dhRecbto");
    return r;
}

} // namespace

NFe LeNFe(const XmlDocument& documento) {
    const XmlElement inf = Exige(documento, "infNFe");
    NFe nfe;
    nfe.versao = inf.Attribute("versao");
    const std::string id = inf.Attribute("Id");
    nfe.chave = id.starts_with("NFe") ? id.substr(3) : id;
    nfe.ide = Ide(inf.Child("ide"));
    nfe.emit = Emit(inf.Child("emit"));
    nfe.dest = Dest(inf.Child("dest"));
    for (const auto& det : inf.Children("det")) nfe.det.push_back(Det(det));
    nfe.total = Total(inf.Child("total/ICMSTot"));
    nfe.transp = Transp(inf.Child("transp"));
    nfe.cobr = Cobr(inf.Child("cobr"));
    nfe.pag = Pag(inf.Child("pag"));
    nfe.infAdic = InfAdic(inf.Child("infAdic"));
    const XmlElement supl = documento.Find("infNFeSupl");
    nfe.infNFeSupl = {supl.Text("qrCode"), supl.Text("urlChave")};
    nfe.protNFe = Prot(documento.Find("protNFe").Child("infProt"));
    return nfe;
}

NFeEvento LeEvento(const XmlDocument& documento) {
    const XmlElement inf = Exige(documento, "evento").Child("infEvento");
    if (!inf) throw XmlError("Documento sem o elemento infEvento");
    NFeEvento r;
    r.Id = inf.Attribute("Id");
    r.cOrgao = inf.Text("cOrgao");
    r.CNPJCPF = CNPJCPF(inf);
    r.chNFe = inf.Text("chNFe");
    r.tpEvento = inf.Text("tpEvento");
    r.verEvento = inf.Text("verEvento");
    r.tpAmb = Inteiro(inf, "tpAmb");
    r.nSeqEvento = Inteiro(inf, "nSeqEvento");
    r.dhEvento = inf.DateTime("dhEvento");
    const XmlElement det = inf.Child("detEvento");
    r.descEvento = det.Text("descEvento");
    r.nProt = det.Text("nProt");
    r.xJust = det.Text("xJust");
    r.xCorrecao = det.Text("xCorrecao");
    const XmlElement ret = documento.Find("retEvento").Child("infEvento");
    r.retEvento.cStat = Inteiro(ret, "cStat");
    r.retEvento.xMotivo = ret.Text("xMotivo");
    r.retEvento.nProt = ret.Text("nProt");
    r.retEvento.tpEvento = ret.Text("tpEvento");
    r.retEvento.xEvento = ret.Text("xEvento");
    r.retEvento.dhRegEvento = ret.DateTime("dhRegEvento");
    return r;
}

NFeInutilizacao LeInutilizacao(const XmlDocument& documento) {
    const XmlElement inf = Exige(documento, "inutNFe").Child("infInut");
    if (!inf) throw XmlError("Documento sem o elemento infInut");
    NFeInutilizacao r;
    r.Id = inf.Attribute("Id");
    r.cUF = inf.Text("cUF");
    r.CNPJ = inf.Text("CNPJ");
    r.xServ = inf.Text("xServ");
    r.xJust = inf.Text("xJust");
    r.tpAmb = Inteiro(inf, "tpAmb");
    r.ano = Inteiro(inf, "ano");
    r.mod = Inteiro(inf, "mod");
    r.serie = Inteiro(inf, "serie");
    r.nNFIni = Inteiro(inf, "nNFIni");
    r.nNFFin = Inteiro(inf, "nNFFin");
    const XmlElement ret = documento.Find("retInutNFe").Child("infInut");
    r.retInutNFe.cStat = Inteiro(ret, "cStat");
    r.retInutNFe.xMotivo = ret.Text("xMotivo");
    r.retInutNFe.nProt = ret.Text("nProt");
    r.retInutNFe.dhRecbto = ret.DateTime("dhRecbto");
    return r;
}

ResumoNFe LeResumoNFe(const XmlDocument& documento) {
    const XmlElement e = Exige(documento, "resNFe");
    ResumoNFe r;
    r.chNFe = e.Text("chNFe");
    r.CNPJCPF = CNPJCPF(e);
    r.xNome = e.Text("xNome");
    r.IE = e.Text("IE");
    r.digVal = e.Text("digVal");
    r.nProt = e.Text("nProt");
    r.cSitNFe = e.Text("cSitNFe");
    r.dhEmi = e.DateTime("dhEmi");
    r.dhRecbto = e.DateTime("dhRecbto");
    r.tpNF = Inteiro(e, "tpNF");
    r.vNF = e.Decimal("vNF");
    return r;
}

ResumoEvento LeResumoEvento(const XmlDocument& documento) {
    const XmlElement e = Exige(documento, "resEvento");
    ResumoEvento r;
    r.cOrgao = e.Text("cOrgao");
    r.CNPJCPF = CNPJCPF(e);
    r.chNFe = e.Text("chNFe");
    r.tpEvento = e.Text("tpEvento");
    r.xEvento = e.Text("xEvento");
    r.nProt = e.Text("nProt");
    r.dhEvento = e.DateTime("dhEvento");
    r.dhRecbto = e.DateTime("dhRecbto");
    r.nSeqEvento = Inteiro(e, "nSeqEvento");
    return r;
}

RetornoDistribuicao LeRetornoDistribuicao(const XmlDocument& documento) {
    const XmlElement e = Exige(documento, "retDistDFeInt");
    RetornoDistribuicao r;
    r.tpAmb = Inteiro(e, "tpAmb");
    r.cStat = Inteiro(e, "cStat");
    r.verAplic = e.Text("verAplic");
    r.xMotivo = e.Text("xMotivo");
    r.ultNSU = e.Text("ultNSU");
    r.maxNSU = e.Text("maxNSU");
    r.dhResp = e.DateTime("dhResp");
    for (const auto& doc : e.Child("loteDistDFeInt").Children("docZip"))
        r.docZip.push_back({doc.Attribute("NSU"), doc.Attribute("schema"), doc.Text()});
    return r;
}

} // namespace fiscal
