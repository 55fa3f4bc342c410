#include "service/UnitPrincipal.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"
#include "tasks/UnitDataTarefa.h"

namespace UnitPrincipal {

using platform::TDateTime;

TBrelixRegistro* BrelixRegistro = nullptr;

namespace {

constexpr unsigned kIntervaloInicial = 60000;  // the first tick comes a minute after the start

} // namespace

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

TBrelixRegistro::TBrelixRegistro(platform::EventLoop& FLoop)
    : platform::Service("BrelixRegistro", "Brelix - Registro de dados"),
      db::DataModule("BrelixRegistro"),
      TimerExecucao(FLoop, [this] { TimerExecucaoTimer(); }, kIntervaloInicial) {
    QryExecAgendamento.SetConnection(&xCon);
    CdsExecAgendamento.SetProvider(&QryExecAgendamento, {"ID_AGENDAMENTO"});
    QryAgendParametro.SetConnection(&xCon);
    CdsAgendParametro.SetProvider(&QryAgendParametro, {"ID_AGENDAMENTO", "NOME"});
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
    try {
        // A step that fails leaves the timer off (and, after the connect, the
        // connections open until the stop); the service still reports running.
        if (PreparaConexao(true) && PreparaParametros() && PreparaDadosArquivo() && PreparaDadosEquipamento() &&
            PreparaConexao(false)) {
            std::lock_guard controle(FControle);
            TimerExecucao.SetEnabled(true);
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("BrelixRegistro.ServiceStart;");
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
            FFimTick.wait(controle, [this] { return !FTickEmExecucao; });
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
        } catch (const std::exception&) {
            // The next connection is still handled; only xCon's state is reported.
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

void TBrelixRegistro::TimerExecucaoTimer() {
    {
        // Ticks never overlap: not when a wait inside a tick lets the loop fire the
        // timer again, nor after a stop or pause switched it off since it fired.
        std::lock_guard controle(FControle);
        if (FTickEmExecucao || !TimerExecucao.Enabled()) return;
        TimerExecucao.SetEnabled(false);
        FTickEmExecucao = true;
    }
    // Even an exception that passes the handler below ends the tick properly, or the
    // timer would stay off for good and a stop would wait forever.
    struct FimDoTick {
        TBrelixRegistro& servico;
        ~FimDoTick() { servico.TerminaTick(); }
    } fimDoTick{*this};

    try {
        AdicionaLog("BrelixRegistro.TimerExecucaoTimer:");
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

void TBrelixRegistro::TerminaTick() noexcept {
    try {
        AdicionaLog("BrelixRegistro.TimerExecucaoTimer;");
    } catch (...) {
        // A lost log line must not keep the timer off.
    }
    {
        std::lock_guard controle(FControle);
        if (Status() == platform::ServiceStatus::Running) TimerExecucao.SetEnabled(true);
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
