// The registration of 100,000 phone rows (60,000 distinct numbers, the rest the same
// digits in another form) against the fake cloud, beside the bare minimum of the same
// database work measured in the same run: one SELECT of the rows, then one UPDATE by key
// per changed row in one transaction.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "FakeCloud.h"
#include "Conexoes.h"
#include "TestDatabase.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

namespace {

constexpr int kLinhas = 100000;
constexpr int kDistintos = 60000;
constexpr int kRodadas = 3;

double Segundos(const std::function<void()>& trabalho) {
    const auto inicio = std::chrono::steady_clock::now();
    trabalho();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// The cloud answers every number: WhatsApp for the even ones.
fakes::CloudAnswer Responde(const fakes::CloudCall& call) {
    auto numeros = nlohmann::json::parse(call.Param("JSONDATA").Text());
    for (auto& elemento : numeros) {
        const std::string numero = elemento["numero"];
        elemento["whatsapp"] = (numero.back() - '0') % 2 == 0 ? 1 : 0;
    }
    return fakes::CloudAnswer().Set("JSONDATA", numeros.dump()).Set("RESULT", true);
}

} // namespace

int main() {
    testsupport::TestInstallation instalacao;
    fakes::FakeCloud nuvem("UsuarioBench", "SenhaBench");
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", Responde);
    GravaParametroIni("NUVEM", "Host", "127.0.0.1");
    GravaParametroIni("NUVEM", "Porta", std::to_string(nuvem.Port()));
    GravaParametroIni("CREDENCIAIS", "NuvemUsuario", "UsuarioBench");
    GravaParametroIni("CREDENCIAIS", "NuvemSenha", "SenhaBench");

    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;

    db::SQLQuery query(nullptr, "qryBench");
    query.SetConnection(&dbx);
    const auto executa = [&](const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
    };
    executa("INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '12345678000195')");
    // Numbers 119xxxxxxxx; past the distinct ones, the same digits as "(11) 9xxxx-xxxx".
    executa("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE D VARCHAR(8); BEGIN WHILE (I < " + std::to_string(kLinhas) +
            ") DO BEGIN D = LPAD(MOD(I, " + std::to_string(kDistintos) + "), 8, '0'); "
            "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (:I + 1, 1, "
            "IIF(:I < " + std::to_string(kDistintos) + ", '119' || :D, "
            "'(11) 9' || SUBSTRING(:D FROM 1 FOR 4) || '-' || SUBSTRING(:D FROM 5 FOR 4)), 0); I = I + 1; END END");

    double registro = 1e9, minimo = 1e9;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        executa("UPDATE PESSOA_FONES SET TIPOF = 0");
        TDataClientBrelixDW cliente;
        cliente.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
        bool ok = false;
        registro = std::min(registro, Segundos([&] { ok = cliente.OnePostTelefone(); }));
        if (!ok) {
            std::fprintf(stderr, "registration failed, see %s\n", instalacao.LogFile().c_str());
            return 1;
        }

        executa("UPDATE PESSOA_FONES SET TIPOF = 0");
        minimo = std::min(minimo, Segundos([&] {
            db::SQLQuery linhas(nullptr, "qryLinhas");
            linhas.SetConnection(&dbx);
            linhas.SetSQL("SELECT ID_PESFONE, NUMERO FROM PESSOA_FONES");
            linhas.Open();
            db::SQLQuery atualiza(nullptr, "qryAtualiza");
            atualiza.SetConnection(&dbx);
            atualiza.SetSQL("UPDATE PESSOA_FONES SET TIPOF = :TIPOF WHERE ID_PESFONE = :ID");
            dbx.StartTransaction();
            for (linhas.First(); !linhas.Eof(); linhas.Next()) {
                const std::string digitos = OnlyNumber(linhas.FieldByName("NUMERO").AsString());
                atualiza.ParamByName("TIPOF").SetAsInteger((digitos.back() - '0') % 2 == 0 ? 3 : 4);
                atualiza.ParamByName("ID").SetAsInteger(linhas.FieldByName("ID_PESFONE").AsInteger());
                atualiza.ExecSQL();
            }
            dbx.Commit();
        }));
    }

    std::printf("rows %d, distinct numbers %d, best of %d runs\n", kLinhas, kDistintos, kRodadas);
    std::printf("registration (OnePostTelefone): %.2f s\n", registro);
    std::printf("bare minimum (SELECT + UPDATE by key): %.2f s\n", minimo);
    std::printf("ratio: %.2f\n", registro / minimo);
    return 0;
}
