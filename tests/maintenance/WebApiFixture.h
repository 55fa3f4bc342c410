#pragma once
// A test installation whose Config.ini points the vendor web API at a fake on 127.0.0.1,
// the service's four connections, and the own company with its vendor token.
#include <gtest/gtest.h>

#include <string>

#include "ConexoesFixture.h"
#include "FakeWebApi.h"
#include "foundation/uAuxVCL.h"

class WebApiFixture : public ConexoesFixture {
protected:
    static constexpr const char* kChave = "q7w2e9r4ty";
    static constexpr const char* kCnpj = "12.345.678/0001-95";
    // Quotes and backslashes: the envelope must carry it exactly all the same.
    static constexpr const char* kToken = R"(tk"9\x"\\z)";

    WebApiFixture() {
        GravaParametroIni("API_WEB", "Url", api.Url());
        GravaParametroIni("CREDENCIAIS", "ApiWebChave", kChave);
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '" + std::string(kCnpj) + "')",
                 "INSERT INTO PESSOA_REGISTRO (ID_PESSOA, IDW_PESSOA) VALUES (1, " + QuotedStr(kToken) + ")"});
    }

    static int Ocorrencias(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

    fakes::FakeWebApi api{kChave};
};
