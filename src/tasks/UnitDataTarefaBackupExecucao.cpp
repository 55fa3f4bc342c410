// The backup task's executor: a backup run and the delivery and restore commands of the
// backup module, each with the schedule's parameters.
#include "tasks/UnitDataTarefa.h"

#include "maintenance/UnitDataBackup.h"

namespace {

std::string Texto(const TAgendamento& FAgendamento, const char* FNome) {
    return FAgendamento.ParametroPeloNome(FNome).vString;
}
int Inteiro(const TAgendamento& FAgendamento, const char* FNome) {
    return FAgendamento.ParametroPeloNome(FNome).vInteger;
}
// The creators write 0 or 1; any other number counts as yes.
bool Sim(const TAgendamento& FAgendamento, const char* FNome) { return Inteiro(FAgendamento, FNome) != 0; }

const TExecutor<TDataBackup> kExecutorBackup{
    .Roteiro = {.Nome = "ExecutaAgendamentoBackup",
                .LinhaExecuta = {},
                .PrefixoRecusa = "=",
                .LinhaVerifica = {},
                .LinhaRegistra = {}},
    .Comandos = {
        {cmdBackupExecutar,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             return FBackup.ComandoExecutaBackup(
                 Texto(FAgendamento, "CAMINHO"), Texto(FAgendamento, "ARQUIVO"), Sim(FAgendamento, "DADOS"),
                 Sim(FAgendamento, "XML"), Sim(FAgendamento, "EXTERNO"), Texto(FAgendamento, "EXTERNO_CAMINHO"),
                 Sim(FAgendamento, "EMAIL"), Texto(FAgendamento, "EMAIL_ENDERECO"),
                 Inteiro(FAgendamento, "ID_CONFIGBACKUP"),
                 // The upload alone is asked for by exactly 1.
                 Inteiro(FAgendamento, "NUVEM") == 1);
         }},
        {cmdBackupEnviarEmail,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             return FBackup.ComandoEnviaBackupEmail(Inteiro(FAgendamento, "ID_BACKUP"));
         }},
        {cmdBackupEnviarNuvem,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             // The run's upload names the backup, each later volume its file; with neither
             // there is nothing to send.
             const int idBackup = Inteiro(FAgendamento, "ID_BACKUP");
             const std::string arquivo = Texto(FAgendamento, "ARQUIVO");
             return (idBackup <= 0 || FBackup.ComandoEnviaBackupNuvem(idBackup)) &&
                    (arquivo.empty() || FBackup.ComandoEnviaBackupNuvem(arquivo));
         }},
        {cmdBackupGerarCopia,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             return FBackup.ComandoGeraCopiaBackup(Inteiro(FAgendamento, "ID_BACKUP"),
                                                   Texto(FAgendamento, "EXTCAMINHO"));
         }},
        {cmdBackupRestaurar,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             return FBackup.ComandoRestauraBackup(Texto(FAgendamento, "ARQUIVOFBK"), Texto(FAgendamento, "ARQUIVOFDB"));
         }},
        {cmdBackupRestaurarZip,
         [](TDataBackup& FBackup, const TAgendamento& FAgendamento) {
             return FBackup.ComandoRestauraBackup(Texto(FAgendamento, "ARQUIVOZIP"), Texto(FAgendamento, "LOCALFDB"),
                                                  Sim(FAgendamento, "DADOS"), Sim(FAgendamento, "XML"));
         }},
    },
};

} // namespace

bool TDataTarefa::ExecutaAgendamentoBackup(TTarefa& FTarefa) { return ExecutaAgendamento(kExecutorBackup, FTarefa); }
