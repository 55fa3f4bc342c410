#pragma once
// A test installation whose Config.ini points the cloud client at a fake cloud on
// 127.0.0.1, the service's four connections, and the own company registered at the vendor.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ConexoesFixture.h"
#include "FakeCloud.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

class CloudClientFixture : public ConexoesFixture {
protected:
    static constexpr const char* kUsuario = "UsuarioTeste";
    static constexpr const char* kSenha = "SenhaTeste-123";
    static constexpr const char* kCnpj = "12345678000195";
    static constexpr const char* kRegistro = "IDW-7F3A9";

    CloudClientFixture() {
        cloud.On("TDataServerMethods.EventosOne", "PostTelefone", [this](const fakes::CloudCall& call) { return answer(call); });
        cloud.On("TDataServerMethods.EventosPessoa", "VerificaWhatsappFones",
                 [this](const fakes::CloudCall& call) { return answer(call); });
        ApontaNuvem(cloud.Port());
        GravaParametroIni("CREDENCIAIS", "NuvemUsuario", kUsuario);
        GravaParametroIni("CREDENCIAIS", "NuvemSenha", kSenha);
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '" + std::string(kCnpj) + "')",
                 "INSERT INTO PESSOA_REGISTRO (ID_PESSOA, IDW_PESSOA) VALUES (1, '" + std::string(kRegistro) + "')"});
    }

    void ApontaNuvem(int porta) {
        GravaParametroIni("NUVEM", "Host", "127.0.0.1");
        GravaParametroIni("NUVEM", "Porta", std::to_string(porta));
    }

    std::unique_ptr<TDataClientBrelixDW> Cliente() {
        auto cliente = std::make_unique<TDataClientBrelixDW>();
        EXPECT_TRUE(cliente->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return cliente;
    }

    // Phone rows: ID_PESFONE, ID_PESSOA, NUMERO, TIPOF.
    void Fone(int id, int pessoa, const std::string& numero, int tipo) {
        Executa({"INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (" + std::to_string(id) + ", " +
                 std::to_string(pessoa) + ", " + QuotedStr(numero) + ", " + std::to_string(tipo) + ")"});
    }

    // TIPOF of every phone row by its key.
    std::map<int, int> Tipos() {
        const auto query = Abre("SELECT ID_PESFONE, TIPOF FROM PESSOA_FONES ORDER BY ID_PESFONE");
        std::map<int, int> tipos;
        for (; !query->Eof(); query->Next())
            tipos[query->FieldByName("ID_PESFONE").AsInteger()] = query->FieldByName("TIPOF").AsInteger();
        return tipos;
    }

    // An answer with Result true and these numbers.
    static std::function<fakes::CloudAnswer(const fakes::CloudCall&)> Responde(std::string json, bool result = true) {
        return [json, result](const fakes::CloudCall&) { return fakes::CloudAnswer().Set("JSONDATA", json).Set("RESULT", result); };
    }

    fakes::FakeCloud cloud{kUsuario, kSenha};
    std::function<fakes::CloudAnswer(const fakes::CloudCall&)> answer = Responde("[]");
};
