#pragma once
// The fiscal module's installation with the tax authority's distribution service faked
// on 127.0.0.1: the company's A1 certificate issued by the test authority, the service's
// address and the authority's file in Config.ini, and builders of the documents the
// service hands out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeDistribuicaoDFe.h"
#include "OperacaoFixture.h"
#include "TestAuthority.h"
#include "foundation/uAuxVCL.h"

namespace dfe {

inline constexpr const char* kSenhaCertificado = "Senha#Forte-2024";
inline constexpr const char* kCNPJEmpresa = "12345678000195";
inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// An access key of an NF-e issued in Goiás in March 2024 by `cnpj`.
inline std::string Chave(const std::string& cnpj, int serie, int numero) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "522403%s55%03d%09d1%08d%d", cnpj.c_str(), serie, numero, 12345678, numero % 10);
    return texto;
}

inline std::string NSU(long long numero) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%015lld", numero);
    return texto;
}

inline std::string ResNFe(const std::string& chave, const std::string& nome = "FORNECEDOR A LTDA") {
    return std::string("<resNFe xmlns=\"") + kNamespaceNFe + "\" versao=\"1.01\"><chNFe>" + chave +
           "</chNFe><CNPJ>11222333000181</CNPJ><xNome>" + nome +
           "</xNome><IE>101234567</IE><dhEmi>2024-03-10T14:25:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1530.75</vNF>"
           "<digVal>ZGlnVmFs</digVal><dhRecbto>2024-03-10T14:26:01-03:00</dhRecbto><nProt>152240000000001</nProt>"
           "<cSitNFe>1</cSitNFe></resNFe>";
}

inline std::string ResEvento(const std::string& chave, const std::string& tipo = "110111", int sequencia = 1) {
    return std::string("<resEvento xmlns=\"") + kNamespaceNFe + "\" versao=\"1.01\"><cOrgao>91</cOrgao><CNPJ>" +
           "11222333000181</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-03-11T08:00:00-03:00</dhEvento><tpEvento>" + tipo + "</tpEvento><nSeqEvento>" +
           std::to_string(sequencia) +
           "</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2024-03-11T08:00:02-03:00</dhRecbto>"
           "<nProt>135240000000009</nProt></resEvento>";
}

inline std::string ProcNFe(const std::string& chave) {
    return std::string("<nfeProc xmlns=\"") + kNamespaceNFe + "\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" + chave +
           "\" versao=\"4.00\"><ide><cUF>52</cUF><natOp>VENDA</natOp><mod>55</mod><serie>2</serie><nNF>4321</nNF>"
           "<dhEmi>2024-03-12T10:00:00-03:00</dhEmi><tpNF>1</tpNF></ide><emit><CNPJ>44555666000172</CNPJ>"
           "<xNome>FORNECEDOR B S/A</xNome><IE>209876543</IE></emit><dest><CNPJ>12345678000195</CNPJ></dest>"
           "<total><ICMSTot><vNF>99.90</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt>"
           "<tpAmb>1</tpAmb><chNFe>" +
           chave +
           "</chNFe><dhRecbto>2024-03-12T10:00:05-03:00</dhRecbto><nProt>152240000000002</nProt><cStat>100</cStat>"
           "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
}

inline std::string ProcEventoNFe(const std::string& chave, const std::string& tipo = "110110", int sequencia = 2) {
    const std::string seq = std::to_string(sequencia);
    return std::string("<procEventoNFe xmlns=\"") + kNamespaceNFe +
           "\" versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID" + tipo + chave + "0" + seq +
           "\"><cOrgao>52</cOrgao><tpAmb>1</tpAmb><CNPJ>44555666000172</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2024-03-13T09:15:00-03:00</dhEvento><tpEvento>" + tipo + "</tpEvento><nSeqEvento>" +
           seq +
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Carta de Correcao"
           "</descEvento><xCorrecao>Peso bruto 12 kg</xCorrecao></detEvento></infEvento></evento><retEvento "
           "versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
           "<chNFe>" +
           chave + "</chNFe><tpEvento>" + tipo + "</tpEvento><nSeqEvento>" + seq +
           "</nSeqEvento><dhRegEvento>2024-03-13T09:15:04-03:00</dhRegEvento><nProt>152240000000003</nProt>"
           "</infEvento></retEvento></procEventoNFe>";
}

inline fakes::DocumentoDFe Item(long long nsu, const std::string& schema, const std::string& xml) {
    return {NSU(nsu), schema, xml, std::nullopt};
}

inline fakes::PaginaDFe Pagina(long long ultimo, long long maximo, std::vector<fakes::DocumentoDFe> docs = {}) {
    fakes::PaginaDFe pagina;
    pagina.ultNSU = NSU(ultimo);
    pagina.maxNSU = NSU(maximo);
    pagina.docs = std::move(docs);
    return pagina;
}

inline fakes::PaginaDFe Nada(long long ultimo) {
    fakes::PaginaDFe pagina = Pagina(ultimo, ultimo);
    pagina.cStat = 137;
    pagina.xMotivo = "Nenhum documento localizado";
    return pagina;
}

} // namespace dfe

class DFeFixture : public OperacaoFixture {
protected:
    void SetUp() override {
        OperacaoFixture::SetUp();
        GravaParametroIni("CERTIFICADO", "ArquivoCA", autoridade.WriteCertificate(pasta.path() / "ac.pem"));
        GravaParametroIni("DFE", "UrlDistribuicaoProducao", servico.Url());
        Certificado(fakes::PfxForm::Modern, dfe::kSenhaCertificado);
        // The machines that run the tests need not have a way out to the Internet.
        Parametro("VerificaInternet", "0");
        Parametro("NFeWebServTimeOut", "20000");
        Parametro("DFeUltimoNSUzeradoDia", "0");
        UltimoNSU(100);
    }

    void Certificado(fakes::PfxForm forma, const std::string& senha) {
        Executa({"DELETE FROM CONFIG_CERTIFICADO"});
        db::SQLQuery insert(nullptr, "qryCertificadoFixture");
        insert.SetConnection(&dbx);
        insert.SetSQL("INSERT INTO CONFIG_CERTIFICADO (ID_EMITENTE, TIPO, ARQUIVO_PFX, SENHA) VALUES (1, 1, :P, :S)");
        insert.ParamByName("P").SetAsBlob(autoridade.IssueClientPfx(
            std::string("LOJA EXEMPLO LTDA:") + dfe::kCNPJEmpresa, ++serie, dfe::kSenhaCertificado, forma));
        insert.ParamByName("S").SetAsString(senha);
        insert.ExecSQL();
    }

    void Parametro(const std::string& chave, const std::string& valor) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(chave),
                 "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, " + QuotedStr(chave) +
                     ", " + QuotedStr(valor) + ")"});
    }

    void UltimoNSU(long long nsu) {
        Executa({"UPDATE SYSTEM_CONFIG_NFCOMPRA SET ULTIMO_NSU = '" + dfe::NSU(nsu) + "'"});
    }
    std::string UltimoNSURegistrado() {
        return Abre("SELECT ULTIMO_NSU FROM SYSTEM_CONFIG_NFCOMPRA WHERE ID_CONFIGNFC = 1")->Fields(0).AsString();
    }
    void MaxConsultas(const std::string& valor) {
        Executa({"UPDATE SYSTEM_CONFIG_NFCOMPRA SET MAX_CONSULTAS = " + valor});
    }
    // The service's hour of rest after the queries recorded so far is over.
    void PassaUmaHora() {
        Executa({"UPDATE DFE_CONSULTA SET DATAHORA = DATEADD(-2 HOUR TO DATAHORA)"});
    }

    // The service's address becomes a port where nothing listens any more.
    void ServicoFora() {
        std::string url;
        {
            fakes::FakeDistribuicaoDFe outro(autoridade, pasta.path() / "fora");
            url = outro.Url();
        }
        GravaParametroIni("DFE", "UrlDistribuicaoProducao", url);
    }

    // The NSUs the service was asked for, in order.
    std::vector<std::string> NSUsPedidos() const {
        std::vector<std::string> nsus;
        for (const auto& pedido : servico.Pedidos()) nsus.push_back(pedido.valor);
        return nsus;
    }

    bool Baixa() { return Modulo()->ComandoDFeDistribuicaoConsulta(); }

    void SemSenhaNoLog() const {
        EXPECT_EQ(install.LogText().find(dfe::kSenhaCertificado), std::string::npos);
    }

    testsupport::TempFolder pasta;
    fakes::TestAuthority autoridade;
    fakes::FakeDistribuicaoDFe servico{autoridade, pasta.path() / "servico"};
    long serie = 0x5A00;
};
