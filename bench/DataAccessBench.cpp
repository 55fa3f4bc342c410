// Cost of one timer tick's connection cycle (the service's four connections to embedded
// databases, connected then disconnected) and of parameter-store reads.
#include <benchmark/benchmark.h>

#include "TestDatabase.h"
#include "db/Connection.h"
#include "foundation/UnitDataAux.h"

namespace {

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
    testsupport::TestInstallation installation;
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
    testsupport::TestInstallation installation;
    Connections connections;
    TDataAux aux;
    aux.PreparaModulo(&connections.fd, &connections.fdXml, &connections.dbx, &connections.dbxXml, 1);
    for (auto _ : state) benchmark::DoNotOptimize(aux.Parametro("FoneNumeroTratadoDDDPadrao", "61"));
}
BENCHMARK(BM_ParametroRead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
