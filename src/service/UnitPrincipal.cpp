#include "service/UnitPrincipal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"
#include "tasks/UnitDataTarefa.h"

namespace UnitPrincipal {

using platform::TDateTime;

TBrelixRegistro* BrelixRegistro = nullptr;

namespace {

// The first tick comes a minute after a good start; start steps that failed run again a
// minute later.
constexpr unsigned kIntervaloInicial = 60000;

// Running, or about to be: a start in progress always ends running.
bool EmExecucao(platform::ServiceStatus FStatus) {
    return FStatus == platform::ServiceStatus::Running || FStatus == platform::ServiceStatus::StartPending;
}

} // namespace

// Ends the main thread's work on every path, even after an exception that passed its
// handlers: otherwise the timer would stay off for good and a stop would wait in vain.
class TBrelixRegistro::FimDoTrabalho {
public:
    FimDoTrabalho(TBrelixRegistro& FServico, std::string_view FLinhaSaida)
        : servico_(FServico), linhaSaida_(FLinhaSaida) {}
    ~FimDoTrabalho() { servico_.TerminaTrabalho(linhaSaida_); }
    FimDoTrabalho(const FimDoTrabalho&) = delete;
    FimDoTrabalho& operator=(const FimDoTrabalho&) = delete;

private:
    TBrelixRegistro& servico_;
    std::string_view linhaSaida_;
};

// ---- Timing rules of the tick ----

int IntervaloServico(const std::string& FTexto, int FPadrao) { return platform::StrToIntDef(FTexto, FPadrao); }

int TemporizadorServico(int FTempoVerificacao, int FTempoExecucao) {
    const long long segundos = std::min(FTempoVerificacao, FTempoExecucao);
    return static_cast<int>(std::clamp(segundos, 1LL, 2147483LL) * 1000);
}

bool FaseVencida(TDateTime FAgora, TDateTime FUltima, int FIntervalo) {
    return std::llabs(platform::SecondsBetween(FAgora, FUltima)) > FIntervalo;
}

bool LogAtivoDoTexto(const std::string& FTexto) { return IntervaloServico(FTexto, 1) == 1; }

void AdicionaLog(std::string_view FLinha) {
    if (BrelixRegistro && BrelixRegistro->LogAtivo()) ::AdicionaLog(FLinha);
}

void AppEventsException(const std::exception& E) { TDataAux().AppEventsException(E); }

// ---- Service module ----

TBrelixRegistro::TBrelixRegistro(platform::EventLoop& FLoop, std::chrono::milliseconds FEsperaParada)
    : platform::Service("BrelixRegistro", "Brelix - Registro de dados", kTempoParadaUnidade),
      db::DataModule("BrelixRegistro"),
      TimerExecucao(FLoop, [this] { TimerExecucaoTimer(); }, kIntervaloInicial),
      FLoop(FLoop),
      FEsperaParada(FEsperaParada) {
    QryExecAgendamento.SetConnection(&xCon);
    CdsExecAgendamento.SetProvider(&QryExecAgendamento, {"ID_AGENDAMENTO"});
    QryAgendParametro.SetConnection(&xCon);
    CdsAgendParametro.SetProvider(&QryAgendParametro, {"ID_AGENDAMENTO", "NOME"});
}

bool TBrelixRegistro::ServiceAfterInstall(std::string& message) {
    try {
        const auto gravadas = GravaCredenciaisPadrao(true);
        std::string chaves;
        for (const auto& chave : gravadas) chaves += (chaves.empty() ? "" : ", ") + chave;
        message = ArquivoConfig() + ": " +
                  (gravadas.empty() ? std::string("every credential was set already")
                                    : "installed defaults written for " + chaves) +
                  "; readable by its owner only.\n";
        return true;
    } catch (const std::exception& e) {
        message = ArquivoConfig() + " could not be written: " + e.what() + "\n";
        return false;
    }
}

void TBrelixRegistro::SetHoraVerificacao(TDateTime Value) {
    FHoraVerificacao = Value;
    AdicionaLog("-FHoraVerificacao = " + platform::FormatDateTime(kFormatoHoraLog, Value) + ";");
}

void TBrelixRegistro::SetHoraExecucao(TDateTime Value) {
    FHoraExecucao = Value;
    AdicionaLog("-FHoraExecucao = " + platform::FormatDateTime(kFormatoHoraLog, Value) + ";");
}

void TBrelixRegistro::ServiceStart(bool& Started) {
    AdicionaLog("BrelixRegistro.ServiceStart:");
    AdicionaLog("-Started = " + BoolToSimNao(Started) + ";");
    // The steps run on the main thread, where the ticks run: the control thread goes on
    // taking stop, pause and continue while a connect waits for a database.
    FLoop.Post([this] { InicioServico(); });
}

void TBrelixRegistro::InicioServico() {
    if (!EntraTrabalho(false)) return;
    FimDoTrabalho fim(*this, "BrelixRegistro.ServiceStart;");
    PreparaInicio();
}

bool TBrelixRegistro::PreparaInicio() {
    bool preparado = false;
    try {
        preparado = PreparaConexao(true) && PreparaParametros() && PreparaDadosArquivo() &&
                    PreparaDadosEquipamento() && PreparaConexao(false);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    FPreparado = preparado;
    // A good start: the first tick a minute later. A failed one (a database that is late
    // at boot, or held by another program) tries again a minute later; meanwhile no
    // connection stays open to hold the files.
    TimerExecucao.SetInterval(kIntervaloInicial);
    if (!preparado) {
        PreparaConexao(false);
        ::AdicionaLog("-Início do serviço não concluído; nova tentativa em " + std::to_string(kIntervaloInicial / 1000) +
                      " segundo(s);");
    }
    return preparado;
}

void TBrelixRegistro::ServiceStop(bool& Stopped) {
    AdicionaLog("BrelixRegistro.ServiceStop:");
    AdicionaLog("-ServiceStop = " + BoolToSimNao(Stopped) + ";");
    try {
        bool tickEmExecucao = false;
        {
            std::unique_lock controle(FControle);
            TimerExecucao.SetEnabled(false);
            tickEmExecucao = FTickEmExecucao;
            if (!FFimTick.wait_for(controle, FEsperaParada, [this] { return !FTickEmExecucao; })) {
                // Whatever that work waits on, the stop is honoured in time: the program
                // ends without it, as a power cut would end it, and says so.
                ::AdicionaLog("-Erro = Tarefa em execução não terminou em " +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(FEsperaParada).count()) +
                              " segundo(s); serviço encerrado sem aguardá-la;");
                AdicionaLog("BrelixRegistro.ServiceStop;");
                std::_Exit(0);
            }
        }
        // A running tick uses the connections to its end and disconnects them itself.
        if (!tickEmExecucao) PreparaConexao(false);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.ServiceStop;");
}

void TBrelixRegistro::ServicePause(bool&) {
    std::lock_guard controle(FControle);
    TimerExecucao.SetEnabled(false);
}

void TBrelixRegistro::ServiceContinue(bool&) {
    std::lock_guard controle(FControle);
    TimerExecucao.SetEnabled(true);
}

bool TBrelixRegistro::PreparaConexao(bool FConnect) {
    const auto prepara = [FConnect](auto& conexao, const char* nome) {
        try {
            if (!FConnect) conexao.Disconnect();
            else if (!conexao.Connected()) {
                ConfiguraConexao(conexao, nome);
                conexao.Connect();
            }
        } catch (const std::exception& e) {
            // Written whatever LogAtivo says: a database that cannot be reached must say
            // why. The next connection is still handled; only xCon's state is reported.
            ::AdicionaLog(LinhaErro("-Erro = ", e));
        }
    };
    prepara(xCon, "DADOS");
    prepara(xXml, "XML");
    prepara(FConDADOS, "DADOS");
    prepara(FConXML, "XML");
    return xCon.Connected() == FConnect;
}

bool TBrelixRegistro::PreparaParametros() {
    bool resultado = false;
    AdicionaLog("BrelixRegistro.PreparaParametros:");
    AdicionaLog("-Prepara: Parâmetro(s);");
    try {
        FTempoVerificacao = IntervaloServico(ParametroIni("SERVICO_REGISTRO", "TempoVerificacao", "600", false), 600);
        FTempoExecucao = IntervaloServico(ParametroIni("SERVICO_REGISTRO", "TempoExecucao", "60", false), 60);
        FTemporizador = TemporizadorServico(FTempoVerificacao, FTempoExecucao);
        // A missing key is stored with the switch's current value (off) for the next
        // start, while this run reads the empty text as on.
        FLogAtivo = LogAtivoDoTexto(ParametroIni("LOG", "LogAtivo", FLogAtivo ? "1" : "0", true));
        AdicionaLog("-TempoVerificacao = " + std::to_string(FTempoVerificacao) + ";");
        AdicionaLog("-TempoExecucao = " + std::to_string(FTempoExecucao) + ";");
        AdicionaLog("-Temporizador = " + std::to_string(FTemporizador) + ";");
        AdicionaLog("-LogAtivo = " + BoolToSimNao(FLogAtivo) + ";");
        AdicionaLog("-BrelixRegistro.PreparaParametros = OK;");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.PreparaParametros;");
    return resultado;
}

bool TBrelixRegistro::PreparaDadosArquivo() {
    bool resultado = false;
    AdicionaLog("BrelixRegistro.PreparaDadosArquivo:");
    try {
        FExecutavel = ArquivoEmExecucao();
        AdicionaLog("-Nome = " + FExecutavel.Nome + ";");
        AdicionaLog("-Versao = " + FExecutavel.Versao + ";");
        AdicionaLog("-Caminho = " + FExecutavel.Caminho + ";");
        AdicionaLog("-BrelixRegistro.PreparaDadosArquivo = OK;");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.PreparaDadosArquivo;");
    return resultado;
}

bool TBrelixRegistro::PreparaDadosEquipamento() {
    bool resultado = false;
    AdicionaLog("BrelixRegistro.DadosEquipamentoExecucao:");
    AdicionaLog("-Verifica: Dados do equipamento;");
    try {
        TDataAux dataBase;
        if (dataBase.PreparaModulo(&FConDADOS, &FConXML, &xCon, &xXml, 1)) {
            FEquipamento = dataBase.EquipamentoPCLocal();
            AdicionaLog("-BrelixRegistro.DadosEquipamentoExecucao = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.DadosEquipamentoExecucao;");
    return resultado;
}

bool TBrelixRegistro::EntraTrabalho(bool FComTimer) {
    // One piece of work at a time: not when a wait inside a tick lets the loop fire the
    // timer again, nor after a stop or pause switched the timer off since it fired.
    std::lock_guard controle(FControle);
    if (FTickEmExecucao || !EmExecucao(Status()) || (FComTimer && !TimerExecucao.Enabled())) return false;
    TimerExecucao.SetEnabled(false);
    FTickEmExecucao = true;
    return true;
}

void TBrelixRegistro::TimerExecucaoTimer() {
    if (!EntraTrabalho(true)) return;
    FimDoTrabalho fim(*this, "BrelixRegistro.TimerExecucaoTimer;");

    try {
        AdicionaLog("BrelixRegistro.TimerExecucaoTimer:");
        if (!FPreparado) {
            // Until the start steps succeed, the timer runs them instead of the phases:
            // without this machine's record and the settings a tick cannot run.
            AdicionaLog("-Prepara: Início do serviço;");
            PreparaInicio();
            return;
        }
        TimerExecucao.SetInterval(static_cast<unsigned>(FTemporizador));
        try {
            if (PreparaConexao(true)) {
                // Each test reads the clock again: a long verification phase counts
                // toward the execution phase's interval.
                if (FaseVencida(platform::Now(), FHoraVerificacao, FTempoVerificacao)) VerificaTarefasExecutar();
                if (FaseVencida(platform::Now(), FHoraExecucao, FTempoExecucao)) ExecutaTarefa(0);
            }
        } catch (...) {
            PreparaConexao(false);
            throw;
        }
        PreparaConexao(false);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
}

void TBrelixRegistro::TerminaTrabalho(std::string_view FLinhaSaida) noexcept {
    try {
        AdicionaLog(FLinhaSaida);
    } catch (...) {
        // A lost log line must not keep the timer off.
    }
    {
        std::lock_guard controle(FControle);
        if (EmExecucao(Status())) TimerExecucao.SetEnabled(true);
        FTickEmExecucao = false;
    }
    FFimTick.notify_all();
}

void TBrelixRegistro::VerificaTarefasExecutar() {
    AdicionaLog("BrelixRegistro.VerificaTarefasExecutar:");
    try {
        SetHoraVerificacao(platform::Now());
        TDataTarefa dataTarefa;
        if (dataTarefa.PreparaModulo(&FConDADOS, &FConXML, &xCon, &xXml)) {
            try {
                dataTarefa.VerificaTarefasRegistro();
            } catch (...) {
                AdicionaLog("VerificaTarefasRegistro não executada;");
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.VerificaTarefasExecutar;");
}

} // namespace UnitPrincipal
