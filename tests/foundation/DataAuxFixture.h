#pragma once
// The service's connections on a test installation with a helper module prepared on them.
#include <string>

#include "ConexoesFixture.h"
#include "foundation/UnitDataAux.h"

class DataAuxFixture : public ConexoesFixture {
protected:
    void Prepara() { ASSERT_TRUE(aux.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml, 1)); }

    static int Ocorrencias(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

    TDataAux aux;
};
