// A backup run of a database of about 1 GB (the engine's backup of DADOS, held open as
// the service holds it, packed into one zip), beside the floor measured in the same run
// without our layers: gbak -b of the same file and Info-ZIP's zip of the backup, by hand.
// Best of three runs each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "PastaDocumentos.h"
#include "Conexoes.h"
#include "TestDatabase.h"
#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataBackup.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

// Rows of about 1.2 KB that pack the way business data does (about a fifth of their size).
constexpr int kLinhas = 800000;
constexpr int kRodadas = 3;

double Segundos(const std::function<bool()>& trabalho, bool& ok) {
    const auto inicio = std::chrono::steady_clock::now();
    ok = trabalho();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

bool Roda(const std::string& programa, const std::vector<std::string>& argumentos) {
    return platform::RunProcess(programa, argumentos, {}) == 0;
}

} // namespace

int main() {
    testsupport::TestInstallation instalacao;
    testsupport::PastaDocumentos documentos;
    const fs::path banco = instalacao.Database("DADOS");

    testsupport::Conexoes conexoes;
    auto& [fd, fdXml, dbx, dbxXml] = conexoes;
    {
        db::SQLQuery query(nullptr, "qryBench");
        query.SetConnection(&dbx);
        query.SetSQL("CREATE TABLE BENCH_BACKUP (ID INTEGER, TEXTO VARCHAR(1300))");
        query.ExecSQL();
        query.SetSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE U VARCHAR(36); BEGIN WHILE (I < " +
                     std::to_string(kLinhas) + ") DO BEGIN U = UUID_TO_CHAR(GEN_UUID()); "
                     "INSERT INTO BENCH_BACKUP VALUES (:I, :U || LPAD('', 200, :U) || :I || RPAD(:U, 300, 'abcdefghij') "
                     "|| REVERSE(:U) || LPAD('', 400, REVERSE(:U))); I = I + 1; END END");
        query.ExecSQL();
    }
    std::printf("database: %.2f GB\n", static_cast<double>(fs::file_size(banco)) / 1e9);

    const fs::path pasta = documentos.casa() / "bench";
    fs::create_directories(pasta);
    double nosso = 1e9, piso = 1e9;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        bool ok = false;
        const double tempo = Segundos(
            [&] {
                TDataBackup backup;
                return backup.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml) &&
                       backup.ComandoExecutaBackup(pasta.string(), "nosso", true, false, false, "", false, "", 0, false);
            },
            ok);
        if (!ok) {
            std::fprintf(stderr, "backup run failed, see %s\n", instalacao.LogFile().c_str());
            return 1;
        }
        nosso = std::min(nosso, tempo);
        const auto tamanhoNosso = fs::file_size(pasta / "nosso.zip");

        // gbak in another process opens the file only once this one has let it go.
        for (db::Connection* conexao : std::initializer_list<db::Connection*>{&fd, &fdXml, &dbx, &dbxXml})
            conexao->Disconnect();
        const fs::path fbk = pasta / "DADOS.FBK";
        const fs::path zip = pasta / "piso.zip";
        fs::remove(fbk);
        fs::remove(zip);
        const double tempoPiso = Segundos(
            [&] {
                return Roda("gbak", {"-b", banco.string(), fbk.string(), "-user", "SYSDBA"}) &&
                       Roda("zip", {"-q", "-j", zip.string(), fbk.string()});
            },
            ok);
        if (!ok) {
            std::fprintf(stderr, "gbak or zip failed\n");
            return 1;
        }
        piso = std::min(piso, tempoPiso);
        std::printf("run %d: ours %.1f s (%.0f MB), gbak + zip %.1f s (%.0f MB)\n", rodada + 1, tempo,
                    static_cast<double>(tamanhoNosso) / 1e6, tempoPiso, static_cast<double>(fs::file_size(zip)) / 1e6);
    }
    std::printf("backup run (ours): %.1f s\nfloor (gbak -b + zip): %.1f s\nratio: %.2f\n", nosso, piso, nosso / piso);
    return 0;
}
