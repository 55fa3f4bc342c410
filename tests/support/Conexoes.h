#pragma once
// The service's four connections (FireDAC and dbExpress to DADOS and XML), configured
// from the running installation as the service configures them; make them after the
// installation. Header only: for programs that link brelix_foundation.
#include <string>

#include "foundation/UnitDataAux.h"

namespace testsupport {

struct Conexoes {
    Conexoes() {
        ConfiguraConexao(fd, "DADOS");
        ConfiguraConexao(fdXml, "XML");
        ConfiguraConexao(dbx, "DADOS");
        ConfiguraConexao(dbxXml, "XML");
    }

    // Runs one statement on DADOS (a program's set-up).
    void Executa(const std::string& FSQL) {
        db::SQLQuery query(nullptr, "qryConexoes");
        query.SetConnection(&dbx);
        query.SetSQL(FSQL);
        query.ExecSQL();
    }

    db::FDConnection fd{"ConDados"}, fdXml{"ConXml"};
    db::SQLConnection dbx{"ConDadosDB"}, dbxXml{"ConXmlDB"};
};

} // namespace testsupport
