#pragma once
// Processed NF-e and NFC-e documents (nfeProc 4.00) written by the tests: an emitter in
// Goiás, a recipient, items, totals, carrier, invoice, payments and the authority's
// protocol, each part changeable before the XML is made.
#include <string>
#include <vector>

namespace testenota {

struct Item {
    std::string codigo, descricao, infAdProd;
    double quantidade = 1, unitario = 0;
    std::string unidade = "UN";
};

struct Duplicata {
    std::string numero, vencimento;
    double valor = 0;
};

struct Pagamento {
    std::string tPag, xPag;
    double valor = 0;
};

struct Nota {
    int modelo = 55;
    int numero = 1234;
    int serie = 1;
    int tpAmb = 1;
    int tpNF = 1;
    int crt = 3;
    std::string emitente = "COMÉRCIO DE ALIMENTOS SÃO JOÃO LTDA";
    std::string fantasia = "MERCADO SÃO JOÃO";
    std::string destinatario = "JOSÉ DA CONCEIÇÃO & FILHOS LTDA";
    std::string cpfCnpjDestinatario = "98765432000110";
    std::vector<Item> itens{{"P0001", "ARROZ TIPO 1 PACOTE 5KG", "", 2, 24.9},
                            {"P0002", "FEIJÃO CARIOCA 1KG", "", 3, 8.75},
                            {"P0003", "CAFÉ TORRADO E MOÍDO 500G", "Lote 42", 1, 1188.51}};
    std::vector<Duplicata> duplicatas{{"001", "2024-04-15", 600.00}, {"002", "2024-05-15", 639.66}};
    std::vector<Pagamento> pagamentos{{"03", "", 1200.00}, {"01", "", 100.00}};
    double troco = 35.44;
    double vTotTrib = 321.45;
    std::string infCpl = "PEDIDO 5531; ENTREGAR NO PERÍODO DA MANHÃ";
    bool protocolo = true;
    int cStat = 100;
    std::string chaveProtocolo;  // empty: the document's own key
    std::string qrCode;          // empty: a query address with the key (NFC-e only)
    bool semQrCode = false;

    // The 44-digit access key: state 52, March 2024, the emitter's CNPJ, the model, the
    // series, the number, emission type 1, the numeric code, a check digit.
    std::string Chave() const;
    double TotalProdutos() const;
    std::string Url() const { return "https://nfe.sefaz.go.gov.br/nfeweb/sites/nfce/danfeNFCe"; }
    std::string QrCode() const;
    std::string Xml() const;
};

// A processed cancellation event (procEventoNFe) of the key.
std::string EventoCancelamento(const std::string& chave);

} // namespace testenota
