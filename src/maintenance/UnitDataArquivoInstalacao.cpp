// Installing downloaded program files, the version register and the log cleaning.
#include "maintenance/UnitDataArquivo.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataArquivoPassos.h"
#include "platform/FileIO.h"
#include "platform/FileVersion.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using platform::FormatDateTime;
using platform::TDateTime;

namespace {

// FechaPrograma makes at most this many rounds, each ending with a 1000 ms wait, so a program that
// will not close is given up after about four seconds.
constexpr int kTentativasFechamento = 4;
// ComandoExecutaLimpezaLog subtracts this many days of seconds from now: on day D the cut is D−7,
// and only dates before it go, so D−7 through D stay, eight daily logs in all.
constexpr int kDiasLogMantidos = 7;  // besides today's

// Only a regular file counts, and the error_code overload turns a failing check into false instead
// of an exception. LiberaLugar relies on this: a folder at the path reads as absent.
bool ArquivoExiste(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(caminho, erro);
}

// How each of the suite's programs is closed before its file is replaced: the three
// desktop programs are asked to end, the services are stopped.
struct TFechamento {
    const char* Programa;  // file name without extension
    const char* Servico;   // its service, or none
};
// FechamentoDe searches this table by the name without extension. A row with a service has that
// service stopped; a row without one gets FechaExecutavel. A program missing from the table is
// never asked to close.
constexpr TFechamento kFechamentos[] = {
    {"Doravel", nullptr},          {"Quenbrat", nullptr},
    {"Tivoraxe", nullptr},         {"BrelixSvcArquivo", "BrelixArquivo"},
    {"BrelixSvcBackup", "BrelixBackup"}, {"BrelixSvcRegistro", "BrelixRegistro"},
};

// The pointer is into the static table, so it stays valid for the whole run. nullptr for an
// unlisted name makes FechaPrograma only wait, and makes AtualizaProprioPrograma skip the restart.
const TFechamento* FechamentoDe(const std::string& FArquivo) {
    for (const auto& fechamento : kFechamentos)
        if (NameOnly(FArquivo) == fechamento.Programa) return &fechamento;
    return nullptr;
}

// What replaces this program runs as soon as its service restarts: only a program of
// this system's own kind is taken for it. Any other file of the suite passes.
bool ProgramaAceito(const std::string& FArquivo, const std::string& FCaminho) {
    // For a file that is not ArquivoProprio the first test already passes, so IsNativeExecutable
    // runs only on the system's own programs.
    if (!ArquivoProprio(FArquivo) || platform::IsNativeExecutable(FCaminho)) return true;
    AdicionaLog("-Arquivo baixado não é um executável deste sistema. Instalação recusada;");
    return false;
}

// A place of the installation's own in the download folder (an executable, the way
// back) that holds something other than a file, as a folder an earlier run or package
// left there, is cleared: it would stop every later installation. False after its
// "-Erro = " line when it stays.
bool LiberaLugar(const std::string& FCaminho) {
    std::string erro;
    // A regular file at the place is left for ExtraiPacote to rename. Anything else at the path
    // goes through ApagaLugar, and only its failure is logged and returned.
    if (ArquivoExiste(FCaminho) || arquivo::ApagaLugar(FCaminho, erro)) return true;
    AdicionaLog("-Erro = " + erro + ";");
    return false;
}

// Takes back what a refused package unpacked: its files, then the folders it created,
// deepest first.
void DesfazExtracao(const std::vector<std::string>& FArquivos, const std::vector<std::string>& FPastas) {
    // One error text serves every delete, so each logged line carries the cause of that one
    // failure. The loops go on after a failure, so one stuck entry does not keep the rest behind.
    std::string erro;
    for (const auto& extraido : FArquivos)
        if (!arquivo::ApagaArquivo(extraido, erro)) AdicionaLog("-Erro = " + erro + ";");
    for (auto pasta = FPastas.rbegin(); pasta != FPastas.rend(); ++pasta)
        if (!arquivo::ApagaArquivo(*pasta, erro)) AdicionaLog("-Erro = " + erro + ";");
}

// The new program is run by the accounts that ran the one it replaces: it takes that one's
// owner, group and mode (the way back, NAME.old, keeps its own). Where this service may not
// give it the owner or the group, a line says so and no set-user or set-group bit goes
// with the mode. A program new to this machine passed the check of a program: it runs for
// whoever may read it, and is never writable by others. False with the cause.
bool DaDonoEModoDoInstalado(const std::string& FBaixado, const std::string& FInstalado, std::string& FErro) {
    std::error_code erro;
    // If this existence check itself fails, erro is set, the lines below are skipped, and its
    // message becomes FErro.
    if (fs::exists(FInstalado, erro)) {
        try {
            // TakeOwnerAndMode reports failure by throwing. Its result names what could not be
            // carried over, which is logged, but the installation goes on.
            const platform::OwnerNotKept perda = platform::TakeOwnerAndMode(FBaixado, FInstalado);
            if (!perda.cause.empty())
                AdicionaLog("-Dono ou grupo do executável substituído não mantido (" + perda.cause + ");");
            if (perda.setIdDropped) AdicionaLog("-Bits setuid/setgid do executável substituído não aplicados;");
            return true;
        } catch (const std::exception& e) {
            FErro = e.what();
            return false;
        }
    }
    if (!erro) {
        // Masking with perms::all keeps only the nine rwx bits. The mode written below therefore
        // has no set-user, set-group or sticky bit.
        const fs::perms modo = fs::status(FBaixado, erro).permissions() & fs::perms::all;
        const auto leitura = modo & (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Shifting by two moves each read bit onto the execute bit of the same class (0400→0100,
        // 040→010, 04→01). Example: 0666 gives execucao 0111, and (0666|0111) & ~0002 = 0775.
        const auto execucao = static_cast<fs::perms>(static_cast<unsigned>(leitura) >> 2);
        // If status failed, erro is already set and permissions is not called, so the status error
        // is the one reported.
        if (!erro) fs::permissions(FBaixado, (modo | execucao) & ~fs::perms::others_write, erro);
    }
    if (erro) FErro = erro.message();
    return !erro;
}

} // namespace

// ---- Installation ----

bool TDataArquivo::ComandoExecutaInstalacaoArquivo(const std::string& FArquivo, const std::string& FVersao,
                                                   bool& FFinalizar) {
    // Only Falha counts as failure. NadaInstalado (a non-executable file, or a version that is not
    // newer) reports success to callers such as ComandoVerificaInstalacaoArquivos.
    return InstalaArquivo(FArquivo, FVersao, FFinalizar) != TResultadoInstalacao::Falha;
}

TDataArquivo::TResultadoInstalacao TDataArquivo::InstalaArquivo(const std::string& FArquivo, const std::string& FVersao,
                                                                bool& FFinalizar) {
    using enum TResultadoInstalacao;
    // Starts as Falha so an exception thrown inside the lambda returns failure.
    TResultadoInstalacao resultado = Falha;
    AdicionaLog("DataArquivo.ComandoExecutaInstalacaoArquivo:");
    try {
        // The lambda is invoked at once, so each branch can return its own result while the
        // closing log line after the try still runs.
        resultado = [&] {
            AdicionaLog("-FArquivo = " + FArquivo + ";");
            AdicionaLog("-FVersao = " + FVersao + ";");
            AdicionaLog("-FFinalizar = " + BoolToSimNao(FFinalizar) + ";");
            AdicionaLog("-Verifica: Dados arquivo;");
            // Only the last path component is kept. NomeSimples then rejects ".", ".." and names
            // with separators, because the name is joined both to the download folder and to the
            // installation path.
            std::string nome = arquivo::NomeDoArquivo(FArquivo);
            AdicionaLog("-Arquivo = " + nome + ";");
            if (!arquivo::NomeSimples(nome)) {
                AdicionaLog("-Nome de arquivo não aceito: " + nome + ";");
                return Falha;
            }

            AdicionaLog("-Verifica: Extração de arquivo ZIP;");
            const bool pacote = arquivo::Extensao(nome) == ".zip";
            // The same string is both the package name and the output. ExtraiPacote copies what it
            // needs before writing it, and only sets it to NAME.exe when the extracted program is
            // newer. Otherwise it stays "NAME.zip" and the test below ends in NadaInstalado.
            if (pacote && !ExtraiPacote(nome, nome)) return Falha;

            AdicionaLog("-Verifica: Instalação do arquivo EXE;");
            if (arquivo::Extensao(nome) != ".exe") {
                AdicionaLog("-DataArquivo.ComandoExecutaInstalacaoArquivo = OK;");
                return NadaInstalado;
            }
            const std::string baixado = arquivo::PastaDownload() + nome;
            const std::string instalado = ArquivoInstalado(nome);
            // A package's executable was already compared and checked inside ExtraiPacote, so only
            // an executable downloaded directly is compared here.
            if (!pacote) {
                // An executable given directly replaces the installed one only when newer.
                const std::string versao = VersaoArquivo(baixado);
                AdicionaLog("-Versão arquivo baixado = " + OnlyNumber(versao) + ";");
                AdicionaLog("-Versão arquivo execucao = " + VersaoExe(instalado, true) + ";");
                if (versao.empty()) {
                    AdicionaLog("-Versão do arquivo baixado não identificada. Instalação recusada;");
                    return Falha;
                }
                if (ComparaVersao(VersaoExe(instalado, false), versao) >= 0) {
                    AdicionaLog("-Versão do arquivo baixado não é superior à instalada atualmente;");
                    AdicionaLog("-Deleta arquivo \"exe\" baixado;");
                    std::string erro;
                    if (!arquivo::ApagaArquivo(baixado, erro)) AdicionaLog("-Erro = " + erro + ";");
                    AdicionaLog("-DataArquivo.ComandoExecutaInstalacaoArquivo = OK;");
                    return NadaInstalado;
                }
                if (!ProgramaAceito(nome, baixado)) return Falha;
            }
            AdicionaLog("-Diretório de execução = " + PastaExec() + ";");
            const auto feito = [](bool FInstalado) { return FInstalado ? Instalado : Falha; };
            // The system's own program is not closed first. AtualizaProprioPrograma replaces the
            // file and then restarts its service.
            if (ArquivoProprio(nome)) return feito(AtualizaProprioPrograma(nome, FFinalizar));

            AdicionaLog("-Verifica: Fechamento do arquivo à ser substituído;");
            // The installed file is moved aside by SubstituiArquivo, so the program must have
            // ended before that.
            const bool fechado = FechaPrograma(nome);
            AdicionaLog("-Executa: Substituição do arquivo;");
            if (!fechado) {
                AdicionaLog("-Não foi possível fechar o executável à ser substituído;");
                return Falha;
            }
            return feito(SubstituiArquivo(nome, instalado));
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoExecutaInstalacaoArquivo;");
    return resultado;
}

bool TDataArquivo::ExtraiPacote(const std::string& FArquivoZip, std::string& FArquivo) {
    const std::string destino = arquivo::PastaDownload();
    const std::string zip = destino + FArquivoZip;
    const std::string nome = NameOnly(FArquivoZip);
    const std::string exe = destino + nome + ".exe";
    // No point before "old". Example: "Doravel.zip" gives ".../Doravel.exe" and
    // ".../Doravelold.exe".
    const std::string anterior = destino + nome + "old.exe";
    std::string erro;
    AdicionaLog("-Arquivo de extração = " + zip + ";");
    // Both places are freed first. A folder at either name would block the rename and the
    // extraction alike.
    if (!LiberaLugar(exe) || !LiberaLugar(anterior)) {
        AdicionaLog("-Não foi possível extrair o arquivo baixado;");
        return false;
    }
    // A previous download is moved aside so the extraction cannot overwrite it, and so the two
    // versions can be compared afterwards.
    if (ArquivoExiste(exe)) {
        AdicionaLog("-Renomeia arquivo anterior \"exe\" para \"old.exe\";");
        if (!arquivo::MoveArquivo(exe, anterior, erro)) {
            AdicionaLog("-Erro = " + erro + ";");
            AdicionaLog("-Não foi possível renomear o arquivo de execução baixado anteriormente;");
            return false;
        }
    }
    AdicionaLog("-Extrai conteudo do arquivo \"zip\";");
    std::vector<std::string> extraidos, pastas;
    try {
        // The package comes from outside: an entry may not grow past the size it declares,
        // nor the whole past the disk's free space.
        std::vector<std::string> entradas;
        // extraidos and pastas record what the extraction creates, so that DesfazExtracao can take
        // it back if the package is refused.
        ExtraiZip(zip, destino, false, entradas,
                  {.LimitaTamanho = true, .Extraidos = &extraidos, .PastasCriadas = &pastas});
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        AdicionaLog("-Não foi possível extrair o arquivo baixado;");
        return false;
    }

    // The newer of this package's executable and the previous download stays as NAME.exe.
    AdicionaLog("-Verifica: Versao do arquivo extraido com versao do arquivo anterior;");
    // This version is used only when the previous download still exists, which the test below
    // checks first.
    const std::string versaoAnterior = VersaoExe(anterior, false);
    // Example: extracted 2.0 against previous 2.1 gives a negative compare. The extracted file is
    // deleted and the previous one returns as NAME.exe. An unreadable extracted version also gives
    // way.
    if (ArquivoExiste(anterior) &&
        (VersaoArquivo(exe).empty() || ComparaVersao(VersaoArquivo(exe), versaoAnterior) < 0)) {
        AdicionaLog("-Deleta arquivo \"exe\" extraído;");
        arquivo::ApagaArquivo(exe, erro);
        AdicionaLog("-Renomeia arquivo anterior \"old.exe\" para \"exe\";");
        if (!arquivo::MoveArquivo(anterior, exe, erro)) AdicionaLog("-Erro = " + erro + ";");
    } else {
        AdicionaLog("-Deleta arquivo \"old.exe\";");
        if (!arquivo::ApagaArquivo(anterior, erro)) AdicionaLog("-Erro = " + erro + ";");
    }

    // Read again after the swap, so this is the version of whichever file now stands as NAME.exe.
    const std::string versao = VersaoArquivo(exe);
    const std::string instalado = ArquivoInstalado(nome + ".exe");
    AdicionaLog("-Versão arquivo extraído = " + OnlyNumber(versao) + ";");
    AdicionaLog("-Versão arquivo execucao = " + VersaoExe(instalado, true) + ";");
    // A refused package leaves nothing of itself: an entry named like the program would
    // wait there as its download, a folder in the installation's places would stop every
    // later one.
    if (versao.empty()) {
        AdicionaLog("-Versão do arquivo extraído não identificada. Instalação recusada;");
        DesfazExtracao(extraidos, pastas);
        return false;
    }
    // Newer than the installed program: it goes through ProgramaAceito and becomes the file to
    // install. Not newer: it is deleted, true is still returned, and the caller's name stays .zip.
    if (ComparaVersao(VersaoExe(instalado, false), versao) < 0) {
        AdicionaLog("-Versão do arquivo \"exe\" extraído é superior à instalada atualmente. Seguir com instalação;");
        if (!ProgramaAceito(nome + ".exe", exe)) {
            DesfazExtracao(extraidos, pastas);
            return false;
        }
        FArquivo = nome + ".exe";
    } else {
        AdicionaLog("-Versão do arquivo \"exe\" extraído é inferior à instalada atualmente;");
        AdicionaLog("-Deleta arquivo \"exe\" extraído;");
        if (!arquivo::ApagaArquivo(exe, erro)) AdicionaLog("-Erro = " + erro + ";");
    }
    return true;
}

bool TDataArquivo::FechaPrograma(const std::string& FArquivo) {
    const TFechamento* fechamento = FechamentoDe(FArquivo);
    int processo = 0;
    // The loop checks before each round, so a program that is already closed costs no wait.
    for (int tentativa = 1; tentativa <= kTentativasFechamento; ++tentativa) {
        if (!ExecutavelEstaAberto(FArquivo, processo)) break;
        AdicionaLog("-Executável à ser substituído está aberto. Tentativa(s) de fechamento = " +
                    std::to_string(tentativa) + ";");
        // A listed service is stopped on every round in which the program is still found open.
        if (fechamento && fechamento->Servico) ServiceStop("", fechamento->Servico);
        else if (fechamento) FechaExecutavel(FArquivo);
        Wait(1000);
    }
    // After the last wait, only this final check decides the result.
    return !ExecutavelEstaAberto(FArquivo, processo);
}

bool TDataArquivo::SubstituiArquivo(const std::string& FArquivo, const std::string& FInstalado) {
    const std::string baixado = arquivo::PastaDownload() + FArquivo;
    // The way back lives in the download folder, e.g. "Doravel" → ".../Doravel.old".
    const std::string guardado = arquivo::PastaDownload() + NameOnly(FArquivo) + ".old";
    AdicionaLog("-Executável em execução = " + QuotedStr(FInstalado) + ";");
    AdicionaLog("-Executável baixado = " + QuotedStr(baixado) + ";");
    std::string erro;
    bool instalado = false;
    if (!ArquivoExiste(baixado)) {
        AdicionaLog("-Arquivo baixado não encontrado;");
    } else if (!arquivo::ApagaLugar(guardado, erro) || !DaDonoEModoDoInstalado(baixado, FInstalado, erro)) {
        AdicionaLog("-Erro = " + erro + ";");
    } else {
        std::error_code falha;
        // With an error_code, a failing check reads as false. A program new to this machine
        // therefore has nothing to move aside and nothing to restore.
        const bool havia = fs::exists(FInstalado, falha);
        if (havia && !arquivo::MoveArquivo(FInstalado, guardado, erro)) {
            AdicionaLog("-Erro = " + erro + ";");
        } else if (arquivo::MoveArquivo(baixado, FInstalado, erro)) {
            // Success also needs the file to be found at its place after the move.
            instalado = ArquivoExiste(FInstalado);
            // The package of the same name goes once it is installed. The result of this delete is
            // not checked.
            arquivo::ApagaArquivo(arquivo::PastaDownload() + NameOnly(FArquivo) + ".zip", erro);
        } else {
            AdicionaLog("-Erro = " + erro + ";");
            // The way back: the previous program returns to its place.
            if (havia) {
                AdicionaLog("-Restaura: Executável anterior;");
                if (!arquivo::MoveArquivo(guardado, FInstalado, erro)) AdicionaLog("-Erro = " + erro + ";");
            }
        }
    }
    if (instalado) AdicionaLog("-DataArquivo.ComandoExecutaInstalacaoArquivo = OK;");
    else AdicionaLog("-Arquivo não instalado;");
    return instalado;
}

bool TDataArquivo::AtualizaProprioPrograma(const std::string& FArquivo, bool& FFinalizar) {
    AdicionaLog("-Executa: Atualização do próprio executável;");
    if (!SubstituiArquivo(FArquivo, ArquivoInstalado(FArquivo))) return false;
    // FFinalizar is raised only once the file is in place, and it stays raised even if the restart
    // request below fails.
    FFinalizar = true;
    const TFechamento* fechamento = FechamentoDe(FArquivo);
    if (!fechamento || !fechamento->Servico) {
        AdicionaLog("-Serviço do executável não identificado. A nova versão vale a partir do próximo início;");
        return true;
    }
    AdicionaLog("-Reinicia: Serviço " + std::string(fechamento->Servico) + ";");
    // A failed restart request is only logged. The new file stays installed and takes effect at
    // the next start.
    if (!platform::RestartService(fechamento->Servico))
        AdicionaLog("-Não foi possível pedir o reinício do serviço " + std::string(fechamento->Servico) + ";");
    return true;
}

bool TDataArquivo::ComandoVerificaInstalacaoArquivos() {
    bool resultado = false;
    AdicionaLog("DataArquivo.ComandoVerificaInstalacaoArquivos:");
    try {
        const std::string destino = arquivo::PastaDownload();
        bool todas = true;
        AdicionaLog("-Verifica: Extração arquivo(s) .zip;");
        std::vector<std::string> extracoes;
        for (const std::string& nome : TAux::FExecList) {
            AdicionaLog("-Arquivo = " + nome + ";");
            const std::string zip = arquivo::TrocaExtensao(nome, ".zip");
            // Only a NAME.zip that exists in the download folder is queued.
            if (!ArquivoExiste(destino + zip)) continue;
            extracoes.push_back(zip);
            AdicionaLog("-" + nome + " adicionado à lista de extrações;");
        }
        if (!extracoes.empty()) {
            AdicionaLog("-Executa extrações necessárias;");
            for (const auto& zip : extracoes) {
                bool finalizar = false;
                // The call comes before "&& todas", so each installation still runs after an
                // earlier one failed.
                todas = ComandoExecutaInstalacaoArquivo(zip, "", finalizar) && todas;
                Wait(1000);
            }
        }

        AdicionaLog("-Verifica: Instalação arquivo(s) .exe;");
        struct TInstalacao {
            std::string Arquivo;
            std::string Versao;
        };
        std::vector<TInstalacao> instalacoes;
        for (const std::string& nome : TAux::FExecList) {
            AdicionaLog("-Arquivo = " + nome + ";");
            // The installed and downloaded versions come from VersaoExe with false, the same form
            // ComparaVersao receives elsewhere in this file.
            const std::string execucao = VersaoExe(ArquivoInstalado(nome), false);
            const std::string download = VersaoExe(destino + nome, false);
            AdicionaLog("-Versão execução = " + OnlyNumber(execucao) + ";");
            AdicionaLog("-Versão download = " + OnlyNumber(download) + ";");
            std::string registro;
            // The register row is the one ComandoExecutaRegistroArquivo writes. Without a row,
            // registro stays empty.
            if (FDataBase->ConsultaAux("SELECT VERSAO FROM SISTEMA_ARQUIVOS WHERE ARQUIVO LIKE " + QuotedStr(nome) +
                                       ";") &&
                !FDataBase->qryAux.IsEmpty())
                registro = OnlyNumber(FDataBase->qryAux.FieldByName("VERSAO").AsString());
            AdicionaLog("-Versão registro = " + registro + ";");
            // Away from the central machine a download is installed once the register
            // shows that the central machine runs that version.
            if (ComparaVersao(execucao, download) < 0 &&
                (FDataBase->FEquipamento.Servidor || ComparaVersao(registro, download) == 0)) {
                AdicionaLog("-Adicionado à lista de instalações necessárias;");
                instalacoes.push_back({nome, download});
            }
        }
        if (!instalacoes.empty()) {
            AdicionaLog("-Executa instalações necessárias;");
            // The running program's own file last: its installation restarts this service.
            std::stable_partition(instalacoes.begin(), instalacoes.end(),
                                  [](const TInstalacao& instalacao) { return !ArquivoProprio(instalacao.Arquivo); });
            for (const auto& instalacao : instalacoes) {
                bool finalizar = false;
                // InstalaArquivo only writes FVersao to the log.
                todas = ComandoExecutaInstalacaoArquivo(instalacao.Arquivo, instalacao.Versao, finalizar) && todas;
                Wait(1000);
            }
        }
        // True only when no installation of either pass returned Falha.
        if (todas) {
            AdicionaLog("-DataArquivo.ComandoVerificaInstalacaoArquivos = OK;");
            resultado = true;
        } else {
            AdicionaLog("-Uma ou mais instalações não foram concluídas;");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoVerificaInstalacaoArquivos;");
    return resultado;
}

// ---- Version register ----

bool TDataArquivo::ComandoExecutaRegistroArquivo(const std::string& FArquivo, const std::string& FVersao,
                                                 TDateTime FDataHora) {
    bool resultado = false;
    AdicionaLog("DataArquivo.ComandoExecutaRegistroArquivo:");
    try {
        AdicionaLog("-FArquivo = " + FArquivo + ";");
        AdicionaLog("-FVersao = " + FVersao + ";");
        // A zero date-time means "now".
        if (FDataHora.value == 0) {
            AdicionaLog("-FDataHora = 0;");
            FDataHora = platform::Now();
        }
        if (FDataHora.value > 0) AdicionaLog("-FDataHora = " + FormatDateTime("dd/MM/yyyy hh:mm:ss", FDataHora) + ";");
        AdicionaLog("-Executa: Registro de execução;");
        // The run marker carries today's date, not FDataHora. Its result is not checked, so a
        // failure here does not stop the register.
        FDataBase->ExecutaAux("INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" +
                              QuotedStr("EXECINSTALACAOARQUIVOS" + FormatDateTime("yyyyMMdd", platform::Now())) +
                              "); ");
        AdicionaLog("-Registra: Arquivo;");
        // Two separate upserts match the row by ARQUIVO. The date-time is written only when the
        // version was written. VERSAO is what ComandoVerificaInstalacaoArquivos later compares,
        // after OnlyNumber.
        if (!FDataBase->ExecutaAux("UPDATE OR INSERT INTO SISTEMA_ARQUIVOS (ARQUIVO,VERSAO) VALUES (" +
                                   QuotedStr(FArquivo) + "," + QuotedStr(FVersao) + ") MATCHING (ARQUIVO); ")) {
            AdicionaLog("-Não foi possível registrar a versão do arquivo;");
        } else if (!FDataBase->ExecutaAux("UPDATE OR INSERT INTO SISTEMA_ARQUIVOS (ARQUIVO,DATAHORA) VALUES (" +
                                          QuotedStr(FArquivo) + ",TIMESTAMP " +
                                          QuotedStr(FormatDateTime("dd.MM.yyyy hh:mm:ss", FDataHora)) +
                                          ") MATCHING (ARQUIVO); ")) {
            AdicionaLog("-Não foi possível registrar a data/hora do arquivo;");
        } else {
            AdicionaLog("-DataArquivo.ComandoExecutaRegistroArquivo - OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoExecutaRegistroArquivo;");
    return resultado;
}

// ---- Log cleaning ----

bool TDataArquivo::ComandoExecutaLimpezaLog() {
    bool resultado = false;
    AdicionaLog("DataArquivo.ComandoExecutaLimpezaLog:");
    try {
        const std::string pasta = PastaExec() + "Log/";
        AdicionaLog("-FPastaLog = " + pasta);
        // programa is the running file's name without extension, the prefix of its daily logs.
        const std::string programa = NameOnly(ArquivoEmExecucao().Nome);
        const TDateTime agora = platform::Now();
        // Fixed-width yyyyMMdd text compares as strings in date order, which the "<" in apagavel
        // relies on.
        const std::string maisAntigo = FormatDateTime("yyyyMMdd", platform::IncSecond(agora, -kDiasLogMantidos * 86400LL));
        // Only this program's daily logs ("<program>yyyyMMdd.log") older than the kept days go;
        // other programs' logs in the same folder are theirs to keep.
        const auto apagavel = [&](const std::string& nome) {
            if (!nome.starts_with(programa) || !nome.ends_with(".log")) return false;
            // The text between the prefix and ".log". Example: "DoravelSvc12345678.log" against
            // the prefix "Doravel" gives "Svc12345678", 11 characters, so that file is kept.
            const std::string data = nome.substr(programa.size(), nome.size() - programa.size() - 4);
            return data.size() == 8 && OnlyNumber(data) == data && data < maisAntigo;
        };
        std::vector<std::string> logs;
        std::error_code erro;
        // A missing or unreadable folder sets erro and ends the loop at once. The command still
        // reports success.
        for (const auto& entrada : fs::directory_iterator(pasta, erro)) {
            std::error_code falha;
            // The separate error code lets a failing type check skip only that entry. A folder
            // named like a log stays out.
            if (entrada.path().extension() == ".log" && !entrada.is_directory(falha))
                logs.push_back(entrada.path().filename().string());
        }
        // Sorting by name makes the log lines and deletions go in name order, which is date order
        // for this program's logs.
        std::sort(logs.begin(), logs.end());
        for (const std::string& nome : logs) {
            AdicionaLog("-FArquivoLog = " + pasta + nome);
            AdicionaLog("-FArquivoLogFinal = " + pasta + programa + maisAntigo + ".log");
            if (!apagavel(nome)) continue;
            std::string motivo;
            // A failed delete is logged and the loop goes on with the next file.
            if (!arquivo::ApagaArquivo(pasta + nome, motivo))
                AdicionaLog("-Não foi possível excluir o arquivo " + nome + " (" + motivo + ");");
        }
        // Success means the folder was walked, even if some deletions failed.
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoExecutaLimpezaLog;");
    return resultado;
}
