#pragma once
// A test installation (fresh DADOS and XML at their default places) with the service's
// four connections configured, a helper module prepared on them and a way to put rows
// into DADOS.
#include <gtest/gtest.h>

#include <string>

#include "TestDatabase.h"
#include "foundation/UnitDataAux.h"

class DataAuxFixture : public ::testing::Test {
protected:
    DataAuxFixture() {
        ConfiguraConexao(fd, "DADOS");
        ConfiguraConexao(fdXml, "XML");
        ConfiguraConexao(dbx, "DADOS");
        ConfiguraConexao(dbxXml, "XML");
    }

    void Prepara() { ASSERT_TRUE(aux.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml, 1)); }

    // Runs fixture statements on DADOS, outside the module under test.
    void Executa(std::initializer_list<std::string> statements) {
        db::SQLQuery query(nullptr, "qryFixture");
        query.SetConnection(&dbx);
        for (const auto& sql : statements) {
            query.SetSQL(sql);
            query.ExecSQL();
        }
    }

    // Log lines written from here on.
    void MarcaLog() { logStart = install.LogText().size(); }
    std::string LogNovo() const { return install.LogText().substr(logStart); }
    static int Ocorrencias(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

    testsupport::TestInstallation install;
    db::FDConnection fd{"ConDados"}, fdXml{"ConXml"};
    db::SQLConnection dbx{"ConDadosDB"}, dbxXml{"ConXmlDB"};
    TDataAux aux;
    std::size_t logStart = 0;
};
