#pragma once
// A test installation (fresh DADOS and XML at their default places) with the service's
// four connections configured on it, and the ways the tests read and write DADOS and
// its log around the module under test. Header only: for test executables that link
// brelix_foundation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "foundation/UnitDataAux.h"

class ConexoesFixture : public ::testing::Test {
protected:
    ConexoesFixture() {
        ConfiguraConexao(fd, "DADOS");
        ConfiguraConexao(fdXml, "XML");
        ConfiguraConexao(dbx, "DADOS");
        ConfiguraConexao(dbxXml, "XML");
    }

    // Runs fixture statements on DADOS, outside the module under test.
    void Executa(std::initializer_list<std::string> statements) {
        db::SQLQuery query(nullptr, "qryFixture");
        query.SetConnection(&dbx);
        for (const auto& sql : statements) {
            query.SetSQL(sql);
            query.ExecSQL();
        }
    }

    // Stores `valor` under `chave` in the parameter store, in place of any row of that key.
    void Parametro(const std::string& chave, const std::string& valor) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(chave),
                 "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, " + QuotedStr(chave) + ", " +
                     QuotedStr(valor) + ")"});
    }

    // A query on DADOS, open on its first row.
    std::unique_ptr<db::SQLQuery> Abre(const std::string& sql) {
        auto query = std::make_unique<db::SQLQuery>(nullptr, "qryTeste");
        query->SetConnection(&dbx);
        query->SetSQL(sql);
        query->Open();
        return query;
    }

    // The first column of the first row, for counts.
    int Conta(const std::string& sql) { return Abre(sql)->Fields(0).AsInteger(); }

    // Every value of every row of the tables, as text.
    std::string TextoDasTabelas(std::initializer_list<std::string> tabelas) {
        std::string texto;
        for (const auto& tabela : tabelas)
            for (auto query = Abre("SELECT * FROM " + tabela); !query->Eof(); query->Next())
                for (std::size_t i = 0; i < query->FieldCount(); ++i) texto += query->Fields(i).AsString() + "\n";
        return texto;
    }

    // Log lines written from here on.
    void MarcaLog() { logStart = install.LogText().size(); }
    std::string LogNovo() const { return install.LogText().substr(logStart); }
    // Every line written since MarcaLog is one whole entry: its time stamp first, no
    // control character inside, CR LF only at its end.
    void LinhasInteiras() const {
        static const std::regex carimbo(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}: )");
        const std::string log = LogNovo();
        std::size_t inicio = 0;
        for (std::size_t fim; (fim = log.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
            const std::string linha = log.substr(inicio, fim - inicio);
            EXPECT_TRUE(std::regex_search(linha, carimbo)) << linha;
            EXPECT_TRUE(std::none_of(linha.begin(), linha.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
                << linha;
        }
        EXPECT_EQ(inicio, log.size()) << "the log ends with CR LF";
    }
    // The length of the longest line written since MarcaLog, without its CR LF.
    std::size_t MaiorLinha() const {
        const std::string log = LogNovo();
        std::size_t maior = 0;
        for (std::size_t inicio = 0, fim; (fim = log.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
            maior = std::max(maior, fim - inicio);
        return maior;
    }
    // The lines, in this order, among the log lines written since MarcaLog.
    void EmOrdem(const std::vector<std::string>& linhas) const {
        const std::string log = LogNovo();
        std::size_t depois = 0;
        for (const auto& linha : linhas) {
            const auto em = log.find(linha, depois);
            ASSERT_NE(em, std::string::npos) << linha << "\n" << log;
            depois = em + linha.size();
        }
    }

    testsupport::TestInstallation install;
    db::FDConnection fd{"ConDados"}, fdXml{"ConXml"};
    db::SQLConnection dbx{"ConDadosDB"}, dbxXml{"ConXmlDB"};
    std::size_t logStart = 0;
};
