#pragma once
// A report module prepared on the service's connections of a test installation.
#include <memory>
#include <string>
#include <vector>

#include "ConexoesFixture.h"
#include "reports/UnitDataReport.h"

class ReportFixture : public ConexoesFixture {
protected:
    std::unique_ptr<TDataReport> Modulo() {
        auto modulo = std::make_unique<TDataReport>();
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return modulo;
    }

    // The rows of a query's first column as texts (null as "<null>").
    std::vector<std::string> Coluna(db::DataSet& dados, const std::string& campo) {
        std::vector<std::string> valores;
        for (dados.First(); !dados.Eof(); dados.Next()) {
            const db::Field& f = dados.FieldByName(campo);
            valores.push_back(f.IsNull() ? "<null>" : f.AsString());
        }
        dados.First();
        return valores;
    }

    // The lines in this order somewhere in the new log.
    void EsperaLinhas(const std::vector<std::string>& linhas) {
        const std::string log = LogNovo();
        std::size_t at = 0;
        for (const auto& linha : linhas) {
            const auto achou = log.find(linha, at);
            ASSERT_NE(achou, std::string::npos) << linha << "\n" << log;
            at = achou + linha.size();
        }
    }
};
