// The backup task's schedules: the runs of the user's monthly and weekly plans, and the
// rolling daily backup of DADOS, one archive per weekday name.
#include "tasks/UnitDataTarefa.h"

#include <optional>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataBackup.h"
#include "platform/Paths.h"

using platform::FormatDateTime;
using platform::TDateTime;

namespace {

struct THora {
    int hora = 0;
    int minuto = 0;
    int Hhmm() const { return hora * 100 + minuto; }
};

// A plan's HORA, "HHMM": two digits of hours (0 to 23), two of minutes (0 to 59).
std::optional<THora> HoraDoPlano(const std::string& FHora) {
    if (FHora.size() != 4) return std::nullopt;
    for (const char c : FHora)
        if (c < '0' || c > '9') return std::nullopt;
    const THora hora{std::stoi(FHora.substr(0, 2)), std::stoi(FHora.substr(2, 2))};
    if (hora.hora > 23 || hora.minuto > 59) return std::nullopt;
    return hora;
}

THora HoraDe(TDateTime FMomento) {
    const auto partes = platform::DecodeTime(FMomento);
    return {partes.hour, partes.minute};
}

// Schedules set for exactly that moment.
std::string CondicaoMomento(TDateTime FMomento) {
    return "AND   (agd.AGENDAMENTO = TIMESTAMP " +
           QuotedStr(FormatDateTime("dd.MM.yyyy hh:mm:ss.zzz", FMomento)) + ") ";
}

// Day FDia of FAgora's month, when the month has it.
std::optional<TDateTime> DiaDoMes(int FDia, TDateTime FAgora) {
    const auto hoje = platform::DecodeDate(FAgora);
    const TDateTime data = platform::EncodeDate(hoje.year, hoje.month, FDia);
    const auto decodificada = platform::DecodeDate(data);
    if (FDia < 1 || decodificada.month != hoje.month || decodificada.day != FDia) return std::nullopt;
    return data;
}

// The next day on or after FAgora that is weekday FDia (1 Sunday ... 7 Saturday).
std::optional<TDateTime> DiaDaSemana(int FDia, TDateTime FAgora) {
    if (FDia < 1 || FDia > 7) return std::nullopt;
    const int dias = (FDia - platform::DayOfWeek(FAgora) + 7) % 7;
    return TDateTime{platform::DateOf(FAgora).value + dias};
}

} // namespace

// One kind of plan of CONFIG_BACKUP.
struct TDataTarefa::TPlanosBackup {
    int Tipo;                        // CONFIG_BACKUP.TIPO
    std::string Nome;                // "mensal", "semanal"
    std::string PrefixoExistente;    // "-Mensal: "
    bool DiaDaSemanaNoLog;           // ", <weekday>" after an existing schedule's time
    TTipoAgendamento TipoAgendamento;
    int (*PrimeiroDia)(TDateTime FAgora);  // the lowest DIA still ahead
    std::optional<TDateTime> (*Data)(int FDia, TDateTime FAgora);
};

// The parameters of one backup run, in the order they are written.
struct TDataTarefa::TExecucaoBackup {
    std::string Caminho{};
    std::string Arquivo{};
    int Dados = 0;
    int Xml = 0;
    int Externo = 0;
    std::string ExternoCaminho{};
    int Email = 0;
    std::string EmailEndereco{};
    int IdConfigBackup = 0;
    int Nuvem = 0;
};

bool TDataTarefa::RegistraExecucaoBackup(TTipoAgendamento FTipoAgendamento, TDateTime FAgendamento,
                                         const TExecucaoBackup& FExecucao) {
    int idAgendamento = 0;
    const auto parametros = [&](int id) {
        return RegistraAgendamentoParametroString(id, "CAMINHO", FExecucao.Caminho) &&
               RegistraAgendamentoParametroString(id, "ARQUIVO", FExecucao.Arquivo) &&
               RegistraAgendamentoParametroInteger(id, "DADOS", FExecucao.Dados) &&
               RegistraAgendamentoParametroInteger(id, "XML", FExecucao.Xml) &&
               RegistraAgendamentoParametroInteger(id, "EXTERNO", FExecucao.Externo) &&
               RegistraAgendamentoParametroString(id, "EXTERNO_CAMINHO", FExecucao.ExternoCaminho) &&
               RegistraAgendamentoParametroInteger(id, "EMAIL", FExecucao.Email) &&
               RegistraAgendamentoParametroString(id, "EMAIL_ENDERECO", FExecucao.EmailEndereco) &&
               RegistraAgendamentoParametroInteger(id, "ID_CONFIGBACKUP", FExecucao.IdConfigBackup) &&
               RegistraAgendamentoParametroInteger(id, "NUVEM", FExecucao.Nuvem);
    };
    return RegistraAgendamentoEquipamento(idAgendamento, ttaBackup, FTipoAgendamento, cmdBackupExecutar, FAgendamento,
                                          parametros);
}

bool TDataTarefa::VerificaPlanosBackup(TDataBackup& FBackup, const TPlanosBackup& FPlanos, int FNuvem,
                                       TDateTime FAgora) {
    AdicionaLog("-Tarefa: Backup " + FPlanos.Nome + ";");
    db::ClientDataSet& planos = FBackup.cdsConfigBackup;
    // A plan's day and time are read here, one plan at a time: one plan written wrong
    // must not hold back the others.
    Consulta(planos, FBackup.qryConfigBackup,
             "SELECT * FROM CONFIG_BACKUP WHERE (TIPO = " + std::to_string(FPlanos.Tipo) + ") AND (DIA >= " +
                 std::to_string(FPlanos.PrimeiroDia(FAgora)) + "); ");
    bool algum = false;
    for (planos.First(); planos.Active() && !planos.Eof(); planos.Next()) {
        const std::string id = planos.FieldByName("ID_CONFIGBACKUP").AsString();
        const int dia = planos.FieldByName("DIA").AsInteger();
        const std::string textoHora = planos.FieldByName("HORA").AsString();
        const std::optional<THora> hora = HoraDoPlano(textoHora);
        if (hora && hora->Hhmm() < HoraDe(FAgora).Hhmm()) continue;  // its time has passed today
        algum = true;
        AdicionaLog("-Dia = " + std::to_string(dia) + ";");
        AdicionaLog("-Hora = " + textoHora.substr(0, 2) + ":" + (textoHora.size() > 2 ? textoHora.substr(2, 2) : "") +
                    ";");
        if (!hora) {
            AdicionaLog("-Plano de backup " + id + " ignorado: hora inválida;");
            continue;
        }
        const std::optional<TDateTime> data = FPlanos.Data(dia, FAgora);
        if (!data) {
            AdicionaLog("-Plano de backup " + id + " ignorado: dia inexistente neste período;");
            continue;
        }
        const TDateTime quando{data->value + platform::EncodeTime(hora->hora, hora->minuto, 0, 0).value};
        if (AgendamentoExistente(ttaBackup, cmdBackupExecutar, FPlanos.TipoAgendamento, CondicaoMomento(quando),
                                 false)) {
            AdicionaLog(FPlanos.PrefixoExistente + DataHoraAgendamentoLog(quando) +
                        (FPlanos.DiaDaSemanaNoLog ? ", " + FormatDateTime("dddd", quando) : std::string()) +
                        " (existente);");
            continue;
        }
        const TExecucaoBackup execucao{
            .Dados = planos.FieldByName("DADOS").AsInteger(),
            .Xml = planos.FieldByName("XML").AsInteger(),
            .Externo = planos.FieldByName("EXTERNO").AsInteger(),
            .ExternoCaminho = planos.FieldByName("EXTERNO_CAMINHO").AsString(),
            .Email = planos.FieldByName("EMAIL").AsInteger(),
            .EmailEndereco = planos.FieldByName("EMAIL_ENDERECO").AsString(),
            .IdConfigBackup = planos.FieldByName("ID_CONFIGBACKUP").AsInteger(),
            .Nuvem = FNuvem,
        };
        if (!RegistraExecucaoBackup(FPlanos.TipoAgendamento, quando, execucao)) return false;
    }
    if (!algum) AdicionaLog("-Nenhuma tarefa de backup " + FPlanos.Nome + " à ser registrada;");
    return true;
}

bool TDataTarefa::VerificaTarefasBackup() {
    return Verificacao("VerificaTarefasBackup", [this] {
        AdicionaLog("-Verifica: Backup automático;");
        if (!ParametroIgual("BackupModo", 1, 1)) {
            AdicionaLog("-Backup automático desativado;");
            return false;
        }
        if (!ChaveAtiva("TarefaBackupVerificar", 1, 1, "-") || !EquipamentoCentral("-")) return false;

        AdicionaLog("-Prepara: Modulo de backup;");
        TDataBackup backup;
        if (!backup.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                  QryXmlDB.GetConnection()))
            return false;
        const int nuvem = FDataBase->Parametro("CheckTarefaBackupNuvem", 1).AsInteger();
        const TDateTime agora = platform::Now();

        static const TPlanosBackup mensais{
            2, "mensal", "-Mensal: ", false, tagMensal,
            [](TDateTime FAgora) { return platform::DecodeDate(FAgora).day; }, DiaDoMes};
        // Each plan on its weekday from today to Saturday; on a Sunday the week ahead.
        static const TPlanosBackup semanais{
            1, "semanal", "-Semanal: ", true, tagUnico, platform::DayOfWeek, DiaDaSemana};
        if (!VerificaPlanosBackup(backup, mensais, nuvem, agora) || !VerificaPlanosBackup(backup, semanais, nuvem, agora))
            return false;

        // The daily backup belongs to the day it runs on, also when a call just before
        // midnight sets it for the next one.
        AdicionaLog("-Tarefa: Backup diário (Único);");
        const TDateTime quando = platform::IncSecond(agora, 60);
        AdicionaLog("-Dia = " + FormatDateTime("dd/MM/yyyy", quando) + ";");
        if (AgendamentoExistente(ttaBackup, cmdBackupExecutar, tagDiario, CondicaoDia(quando), true)) return true;
        return RegistraExecucaoBackup(tagDiario, quando,
                                      {.Caminho = backup.PastaBackup() + "Semana" + platform::PathDelim,
                                       .Arquivo = DiaSemanaExtenso(quando),
                                       .Dados = 1,
                                       .IdConfigBackup = 0,
                                       .Nuvem = nuvem});
    });
}
