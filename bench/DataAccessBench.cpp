// One timer tick's connection cycle and a parameter-store read, each beside its floor
// measured in the same run on the Firebird OO API, with nothing of our own layers:
//   - the cycle: the tick's four connections (FireDAC and dbExpress kinds to DADOS and
//     XML) connected, then disconnected; floor: bare attach and detach of the same four
//     files with the same parameters;
//   - a `Parametro` read of an existing key (its query, its transaction and its three log
//     lines); floor: one SELECT of the same row, prepared once on a connected attachment
//     and run in a transaction of its own.
#include <ibase.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BareFirebird.h"
#include "Comparison.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "foundation/UnitDataAux.h"

namespace {

constexpr int kRodadas = 9;
constexpr int kCiclos = 10;
constexpr int kLeituras = 300;
const char* const kChave = "FoneNumeroTratadoDDDPadrao";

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

void TickCycle(const testsupport::TestInstallation& installation) {
    Connections connections;
    const auto ours = [&] {
        for (int i = 0; i < kCiclos; ++i) {
            connections.dbx.Connect();
            connections.dbxXml.Connect();
            connections.fd.Connect();
            connections.fdXml.Connect();
            connections.dbx.Disconnect();
            connections.dbxXml.Disconnect();
            connections.fd.Disconnect();
            connections.fdXml.Disconnect();
        }
    };
    const std::string dados = installation.Database("DADOS").string(), xml = installation.Database("XML").string();
    const auto floor = [&] {
        for (int i = 0; i < kCiclos; ++i) {
            std::vector<std::unique_ptr<bare::Attachment>> four;
            for (const auto* file : {&dados, &xml, &dados, &xml})
                four.push_back(std::make_unique<bare::Attachment>(*file, "SYSDBA", testsupport::kSenhaBanco));
        }
    };
    bench::PrintTimes("tick connection cycle (four connections up and down)", bench::Alternate(kRodadas, ours, floor),
                      kCiclos, "ms");
}

void ParametroRead(const testsupport::TestInstallation& installation) {
    Connections connections;
    TDataAux aux;
    if (!aux.PreparaModulo(&connections.fd, &connections.fdXml, &connections.dbx, &connections.dbxXml, 1)) std::abort();
    const auto ours = [&] {
        for (int i = 0; i < kLeituras; ++i)
            if (aux.Parametro(kChave, "61").IsNull()) std::abort();
    };

    const bare::Attachment base(installation.Database("DADOS").string(), "SYSDBA", testsupport::kSenhaBanco);
    bare::Status status;
    auto* preparing = bare::Begin(base.get());
    auto* select = bare::Prepare(base.get(), preparing, "SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = ?");
    preparing->commit(&status);
    bare::Message key({{SQL_VARYING, 64}});
    key.SetText(0, kChave);
    bare::Message row({{SQL_LONG, 4}, {SQL_VARYING, 64}, {SQL_VARYING, 100}, {SQL_VARYING, 100}});
    const auto floor = [&] {
        for (int i = 0; i < kLeituras; ++i) {
            auto* transaction = bare::Begin(base.get());
            auto* cursor = select->openCursor(&status, transaction, key.Metadata(), key.Data(), row.Metadata(), 0);
            if (cursor->fetchNext(&status, row.Data()) != Firebird::IStatus::RESULT_OK) std::abort();
            cursor->close(&status);
            transaction->commit(&status);
        }
    };
    bench::PrintTimes("Parametro read of an existing key", bench::Alternate(kRodadas, ours, floor), kLeituras, "us");
    select->free(&status);
}

} // namespace

int main() {
    testsupport::TestInstallation installation;
    try {
        TickCycle(installation);
        ParametroRead(installation);
    } catch (const Firebird::FbException& failure) {
        std::fprintf(stderr, "floor failed: %s\n", bare::Describe(failure).c_str());
        return 1;
    }
    return 0;
}
