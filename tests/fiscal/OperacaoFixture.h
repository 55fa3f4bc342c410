#pragma once
// A test installation with the fiscal module's fixture rows: the company (person 1, in
// Goiás) and a second emitter (person 7, in São Paulo), the three configuration rows, and
// a home folder whose Documents folder the module writes into.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ConexoesFixture.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "fiscal/UnitDataOperacao.h"

class OperacaoFixture : public ConexoesFixture {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Documentos());
        Executa({
            "INSERT INTO CIDADES (CMUN, XMUN, CUF, UF) VALUES (5208707, 'Goiânia', 52, 'GO')",
            "INSERT INTO CIDADES (CMUN, XMUN, CUF, UF) VALUES (3550308, 'São Paulo', 35, 'SP')",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, XFANT, CNPJCPF, CMUN) VALUES "
            "(1, 'LOJA EXEMPLO LTDA', 'LOJA DA PRAÇA', '12345678000195', 5208707)",
            "INSERT INTO EMITENTES (ID_PESSOA, REGIME, ATIVO) VALUES (1, 1, 1)",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF, CMUN) VALUES "
            "(7, 'FILIAL PAULISTA LTDA', '12345678000276', 3550308)",
            "INSERT INTO EMITENTES (ID_PESSOA, REGIME, ATIVO) VALUES (7, 3, 1)",
            "INSERT INTO SYSTEM_CONFIG_NFE (ID_CONFIGNFE, GERAL_EXIB_ERRO_SCHEMA, GERAL_TIPO_EMISSAO, "
            "WS_AJUSTA_AGUARDA_RET, WS_AMBIENTE, WS_VISUALIZAR, DANFE_CHAVE_TRIB, DANFE_EMAIL, DANFE_MARCADAGUA, "
            "DANFE_ESPESSURA_BORDA, DANFE_NUM_COPIAS, DANFE_EXIB_FATURA, DANFE_EXPAND_DADOSADD, DANFE_FORM_CONTINUO, "
            "DANFE_MOSTRAR_PREVIEW, DANFE_MOSTRAR_STATUS, DANFE_MARG_DIREITA, DANFE_MARG_ESQUERDA, "
            "DANFE_MARG_INFERIOR, DANFE_MARG_SUPERIOR, DANFE_POS_CANHOTO, DANFE_TIPO, DANFE_TRIB_TIPO, "
            "DANFE_TRIB_PERCENT) VALUES (1, 1, 6, 1, 1, 0, 'IBPT', 'nfe@loja.test', 'SEM VALOR FISCAL', 2, 3, 1, 0, "
            "0, 1, 0, 4, 6, 7, 8, 1, 2, 2, 12.5)",
            "INSERT INTO SYSTEM_CONFIG_NFCOMPRA (ID_CONFIGNFC, ULTIMO_NSU, MAX_CONSULTAS) VALUES (1, '0', 10)",
            "INSERT INTO CONFIG_NFCE (ID_CONFIGNFCE, IDCSC, CSC, AMBIENTE) VALUES "
            "(1, '000001', 'CSC0123456789ABCDEF0123456789ABC', '2')",
        });
    }

    std::unique_ptr<TDataOperacao> Modulo() {
        auto modulo = std::make_unique<TDataOperacao>();
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return modulo;
    }

    // An NF-e whose operation names emitter `emitente`.
    void NFeDoEmitente(int idNFe, int emitente) {
        Executa({"INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, ID_EMITENTE) VALUES (" + std::to_string(100 + idNFe) +
                     ", 1, " + std::to_string(emitente) + ")",
                 "INSERT INTO NFE (ID_NFE, ID_OPERACAO) VALUES (" + std::to_string(idNFe) + ", " +
                     std::to_string(100 + idNFe) + ")"});
    }

    // Runs a fixture statement on the XML database, outside the module under test.
    void ExecutaXml(const std::string& sql) {
        db::SQLQuery query(nullptr, "qryXmlDDL");
        query.SetConnection(&dbxXml);
        query.SetSQL(sql);
        query.ExecSQL();
    }

    // In the XML database: the archived bytes of a key; "<ausente>" without a row.
    std::string Arquivado(const std::string& chave) {
        db::SQLQuery query(nullptr, "qryXmlFixture");
        query.SetConnection(&dbxXml);
        query.SetSQL("SELECT ARQUIVO FROM XML WHERE CHAVE = :C");
        query.ParamByName("C").SetAsString(chave);
        query.Open();
        return query.IsEmpty() ? "<ausente>" : query.Fields(0).AsString();
    }

    // The native folder paths the module builds.
    std::string Documentos() const { return (install.Root() / "home" / "Documents").string() + "/"; }
    std::string Exec() const { return install.ExecFolder().string() + "/"; }

    // The lines in this order somewhere in the new log.
    void EsperaLinhas(const std::vector<std::string>& linhas) const {
        const std::string log = LogNovo();
        std::size_t at = 0;
        for (const auto& linha : linhas) {
            const auto achou = log.find(linha, at);
            ASSERT_NE(achou, std::string::npos) << linha << "\n" << log;
            at = achou + linha.size();
        }
    }

    testsupport::ScopedEnv home{"HOME", (install.Root() / "home").string()};
    testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
};
