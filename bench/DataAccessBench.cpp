// Cost of one timer tick's connection cycle (the service's four connections to embedded
// databases, connected then disconnected) and of parameter-store reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/Connection.h"
#include "db/ScriptRunner.h"
#include "foundation/UnitDataAux.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// A throw-away installation: <tmp>/Exec/BrelixSvcRegistro and Base/DADOS.FDB, XML.FDB.
class Installation {
public:
    Installation() {
        root_ = fs::temp_directory_path() / "brelix-bench-dataaccess";
        fs::remove_all(root_);
        fs::create_directories(root_ / "Exec");
        fs::create_directories(root_ / "Base");
        platform::SetExecutablePath((root_ / "Exec" / "BrelixSvcRegistro").string());
        for (const char* name : {"DADOS", "XML"}) Create(name);
    }
    ~Installation() {
        platform::SetExecutablePath({});
        fs::remove_all(root_);
    }

private:
    void Create(const std::string& name) {
        const std::string file = (root_ / "Base" / (name + ".FDB")).string();
        db::CreateDatabase(file, "SYSDBA", "");
        db::FDConnection connection;
        connection.Params.SetValue("Database", file);
        std::ifstream script(std::string(BRELIX_SCHEMA_DIR) + "/" + name + ".sql");
        std::stringstream text;
        text << script.rdbuf();
        db::ScriptRunner runner(connection);
        runner.SetScript(text.str());
        if (!runner.ExecuteAll()) throw std::runtime_error("schema script does not validate: " + name);
    }
    fs::path root_;
};

struct Connections {
    db::FDConnection fd{"ConDados"}, fdXml{"ConXml"};
    db::SQLConnection dbx{"ConDadosDB"}, dbxXml{"ConXmlDB"};
    Connections() {
        ConfiguraConexao(fd, "DADOS");
        ConfiguraConexao(fdXml, "XML");
        ConfiguraConexao(dbx, "DADOS");
        ConfiguraConexao(dbxXml, "XML");
    }
};

void BM_TickConnectionCycle(benchmark::State& state) {
    Installation installation;
    Connections connections;
    for (auto _ : state) {
        connections.dbx.Connect();
        connections.dbxXml.Connect();
        connections.fd.Connect();
        connections.fdXml.Connect();
        connections.dbx.Disconnect();
        connections.dbxXml.Disconnect();
        connections.fd.Disconnect();
        connections.fdXml.Disconnect();
    }
}
BENCHMARK(BM_TickConnectionCycle)->Unit(benchmark::kMillisecond);

void BM_ParametroRead(benchmark::State& state) {
    Installation installation;
    Connections connections;
    TDataAux aux;
    aux.PreparaModulo(&connections.fd, &connections.fdXml, &connections.dbx, &connections.dbxXml, 1);
    for (auto _ : state) benchmark::DoNotOptimize(aux.Parametro("FoneNumeroTratadoDDDPadrao", "61"));
}
BENCHMARK(BM_ParametroRead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
