#include "maintenance/UnitDataArquivo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitApiWeb.h"
#include "maintenance/UnitDataArquivoPassos.h"
#include "maintenance/UnitDataClientBrelixID.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/FileVersion.h"
#include "platform/HttpDownload.h"
#include "platform/MessagePump.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "schedules/UnitDataAgendamento.h"

namespace fs = std::filesystem;
using platform::FormatDateTime;

namespace {

// A package larger than this is not one of the suite's programs; it must not fill the disk.
constexpr std::uint64_t kTamanhoMaximoDownload = 1024ull * 1024 * 1024;
constexpr long kTempoConexaoMs = 10000;

bool Existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(caminho, erro);
}

bool ArquivoExiste(const std::string& caminho) {
    std::error_code erro;
    return fs::is_regular_file(caminho, erro);
}

std::string NomeModo(int modo) {
    switch (modo) {
    case TAux::DowModTodos: return "DowModTodos";
    case TAux::DowModRede: return "DowModRede";
    case TAux::DowModHTTP: return "DowModHTTP";
    case TAux::DowModNavegador: return "DowModNavegador";
    default: return "";
    }
}

// The folder under which the central machine's shares are mounted: its "\\<machine>\"
// becomes this folder + "<machine>/" (ATUALIZACAO/PastaRede, else /mnt/).
std::string PastaCompartilhamentos() {
    const std::string pasta = ParametroIni("ATUALIZACAO", "PastaRede", "", false);
    return platform::Trim(pasta).empty() ? "/mnt/"
                                          : platform::IncludeTrailingPathDelimiter(platform::NativePath(pasta));
}

// The address a package is fetched from when the vendor names none: this base followed by
// the file's name and ".zip" (ATUALIZACAO/UrlDownload, written by the installation).
std::string EnderecoDownloadPadrao() { return ParametroIni("ATUALIZACAO", "UrlDownload", "", false); }

// A task module on this module's connections, for the follow-up schedules.
template <typename Modulo>
std::unique_ptr<Modulo> ModuloPreparado(TDataModuloConexoes& origem) {
    auto modulo = std::make_unique<Modulo>();
    if (!modulo->PreparaModulo(origem.QryDados.GetConnection(), origem.QryXml.GetConnection(),
                               origem.QryDadosDB.GetConnection(), origem.QryXmlDB.GetConnection()))
        return nullptr;
    return modulo;
}

// A one-shot schedule of the file task for this machine, set by the command's hour
// setting, with the string parameters FParametros (name, value): all of it or nothing.
bool RegistraAgendamentoArquivo(TDataAgendamento& FAgenda, int FIdEquipamento, TComando FComando,
                                const std::vector<std::pair<std::string, std::string>>& FParametros) {
    int id = 0;
    return FAgenda.RegistraAgendamentoComParametros(id, FIdEquipamento, ttaArquivo, tagUnico, FComando, {}, {},
                                                    [&](int FIdAgendamento) {
                                                        for (const auto& [nome, valor] : FParametros)
                                                            if (!FAgenda.RegistraAgendamentoParametroString(
                                                                    FIdAgendamento, nome, valor))
                                                                return false;
                                                        return true;
                                                    });
}

void LogNomeRecusado(const std::string& nome) { AdicionaLog("-Nome de arquivo não aceito: " + nome + ";"); }

} // namespace

// ---- Shared steps ----

namespace arquivo {

std::string PastaDownload() { return PastaExecTempDownload(); }

bool NomeSimples(std::string_view FNome) {
    if (FNome.empty() || FNome == "." || FNome == "..") return false;
    for (const unsigned char c : FNome)
        if (c < ' ' || c == '/' || c == '\\') return false;
    return true;
}

std::string NomeDoArquivo(const std::string& FCaminho) {
    const auto corte = FCaminho.find_last_of("/\\");
    return corte == std::string::npos ? FCaminho : FCaminho.substr(corte + 1);
}

std::string Extensao(const std::string& FArquivo) {
    const std::string nome = NomeDoArquivo(FArquivo);
    const auto ponto = nome.find_last_of('.');
    return ponto == std::string::npos ? std::string() : nome.substr(ponto);
}

std::string TrocaExtensao(const std::string& FArquivo, const std::string& FExtensao) {
    return NameOnly(FArquivo) + FExtensao;
}

bool MoveArquivo(const std::string& FOrigem, const std::string& FDestino, std::string& FErro) {
    std::error_code erro;
    fs::rename(FOrigem, FDestino, erro);
    if (erro == std::errc::cross_device_link) {
        // A copy takes the owner, group and mode with it: a program moved so runs for the
        // same accounts as before.
        try {
            platform::MoveFileAcrossFileSystems(FOrigem, FDestino);
            return true;
        } catch (const std::exception& e) {
            FErro = e.what();
            return false;
        }
    }
    if (erro) FErro = erro.message();
    return !erro;
}

bool ApagaArquivo(const std::string& FArquivo, std::string& FErro) {
    std::error_code erro;
    fs::remove(FArquivo, erro);
    if (erro) FErro = erro.message();
    return !erro;
}

bool ApagaLugar(const std::string& FCaminho, std::string& FErro) {
    std::error_code erro;
    fs::remove_all(FCaminho, erro);
    if (erro) FErro = erro.message();
    return !erro;
}

bool PacoteLegivel(const std::string& FArquivo, const std::string& FNome, std::string& FErro) {
    const std::string extensao = Extensao(FNome);
    if (extensao == ".zip") return ZipLegivel(FArquivo, FErro);
    if (extensao != ".exe" && !ArquivoProprio(FNome)) return true;
    if (platform::IsWholeExecutable(FArquivo)) return true;
    FErro = "O arquivo " + NomeDoArquivo(FNome) + " recebido não é um executável completo";
    return false;
}

bool VersaoLegivel(std::string_view FVersao) {
    FVersao = platform::Trim(FVersao);
    int grupos = 0;
    bool digitoNoGrupo = false;
    for (const char c : FVersao) {
        if (c >= '0' && c <= '9') {
            digitoNoGrupo = true;
        } else if (c == '.' && digitoNoGrupo && grupos < 3) {
            ++grupos;
            digitoNoGrupo = false;
        } else {
            return false;
        }
    }
    return digitoNoGrupo;
}

} // namespace arquivo

std::string ArquivoInstalado(const std::string& FArquivo) {
    return ArquivoProprio(FArquivo) ? platform::ExecutablePath() : PastaExec() + FArquivo;
}

bool ArquivoProprio(const std::string& FArquivo) {
    return NameOnly(arquivo::NomeDoArquivo(FArquivo)) == NameOnly(ArquivoEmExecucao().Nome);
}

// ---- Module ----

TDataArquivo::TDataArquivo() : TDataModulo("DataArquivo") {}

// ---- Update check ----

bool TDataArquivo::ComandoVerificaAtualizacaoArquivo(const std::string& FArquivo, const std::string& FVersao) {
    bool resultado = false;
    AdicionaLog("DataArquivo.ComandoVerificaAtualizacaoArquivo:");
    try {
        resultado = [&] {
            AdicionaLog("-FArquivo = " + FArquivo + ";");
            AdicionaLog("-FVersao = " + FVersao + ";");
            if (!arquivo::NomeSimples(FArquivo)) {
                LogNomeRecusado(FArquivo);
                return false;
            }
            AdicionaLog("-Prepara: Conteudo (Arquivo);");
            TConteudoAtualizaSistema pedido;
            pedido.FArquivo = FArquivo;
            pedido.FVersao = FVersao;
            const std::string conteudo = CriptografaByte(TDataAux::FWebKey(), pedido.AsJson());

            AdicionaLog("-Executa: Envio de comando;");
            std::string resposta;
            bool enviado = false;
            if (const auto cliente = ModuloPreparado<TDataClientBrelixID>(*this))
                enviado = cliente->EnviaComando(TApiWeb::cmdAtualizaSistema, conteudo, resposta);
            if (!enviado) {
                AdicionaLog("-Comando não enviado;");
                return false;
            }

            AdicionaLog("-Verifica: Objeto resposta;");
            TConteudoResposta objetoResposta;
            objetoResposta.FromJson(resposta);
            AdicionaLog("-Verifica: Conteudo do objeto resposta;");
            TConteudoAtualizaSistema atual;
            atual.FromJson(objetoResposta.FConteudo);
            AdicionaLog("-Verifica: Dados do conteudo recebido;");
            AdicionaLog("-Arquivo = " + atual.FArquivo + ";");
            AdicionaLog("-Versão retornada = " + atual.FVersao + ";");
            if (platform::Trim(atual.FArquivo).empty()) {
                AdicionaLog("-Nenhum nome de arquivo retornado para atualização;");
                return false;
            }
            if (!arquivo::NomeSimples(atual.FArquivo)) {
                LogNomeRecusado(atual.FArquivo);
                return false;
            }
            // A version that cannot be compared decides nothing: no download, no day marker.
            if (!arquivo::VersaoLegivel(atual.FVersao)) {
                AdicionaLog("-Versão retornada não reconhecida: " + atual.FVersao + ";");
                return false;
            }

            AdicionaLog("-Verifica: Agendamento de download do arquivo via URL recebida;");
            const std::string instalado = ArquivoInstalado(FArquivo);
            if (ComparaVersao(VersaoExe(instalado, false), atual.FVersao) >= 0) {
                AdicionaLog("-Arquivo já atualizado;");
            } else {
                AdicionaLog("-Agendar download;");
                AdicionaLog("-Execução = " + instalado + " | " + VersaoExe(instalado, true) + ";");
                AdicionaLog("-Atual = " + atual.FArquivo + " | " + atual.FVersao + ";");
                const auto agenda = ModuloPreparado<TDataAgendamento>(*this);
                if (!agenda) return false;
                // One download of a file and version waits at a time: the execution step
                // takes today's schedules, and each would fetch the package again. The
                // vendor may spell one version two ways ("1235", "1.2.3.5").
                const std::vector<std::string> esperando = agenda->ParametroTextoAgendamentos(
                    ttaArquivo, cmdArquivoBaixar, tagUnico,
                    TDataAgendamento::CondicaoDia(platform::Now()) + "AND   (agd.EXECUCAO IS NULL) " +
                        TDataAgendamento::CondicaoParametroTexto("ARQUIVO", atual.FArquivo),
                    "VERSAO");
                if (std::any_of(esperando.begin(), esperando.end(), [&](const std::string& FVersaoAgendada) {
                        return ComparaVersao(FVersaoAgendada, atual.FVersao) == 0;
                    })) {
                    AdicionaLog("-Download já agendado para esta versão;");
                } else if (!RegistraAgendamentoArquivo(
                               *agenda, FDataBase->FEquipamento.IdEquipamento, cmdArquivoBaixar,
                               {{"ARQUIVO", atual.FArquivo}, {"URL", atual.FURL}, {"VERSAO", atual.FVersao}})) {
                    return false;
                }
            }
            AdicionaLog("-Registra: Execução;");
            FDataBase->ExecutaAux("INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" +
                                  QuotedStr("EXECATUALIZACAOARQUIVOS" + FormatDateTime("yyyyMMdd", platform::Now())) +
                                  "); ");
            AdicionaLog("-DataArquivo.ComandoVerificaAtualizacaoArquivo = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoVerificaAtualizacaoArquivo;");
    return resultado;
}

// ---- Download ----

bool TDataArquivo::ComandoExecutaDownloadArquivo(const std::string& FArquivo, const std::string& FCaminho,
                                                 const TAux::TDownloadModos& FDownloadModos) {
    bool resultado = false;
    AdicionaLog("DataArquivo.ComandoExecutaDownloadArquivo:");
    try {
        AdicionaLog("-FArquivo = " + FArquivo + ";");
        AdicionaLog("-FCaminho = " + FCaminho + ";");
        std::string modos;
        for (const auto modo : FDownloadModos) modos += (modos.empty() ? "" : ",") + NomeModo(modo);
        AdicionaLog("-FDownloadModos = [" + modos + "];");
        AdicionaLog("-Verifica: Modo de download;");
        const int modo = FDataBase->Parametro("DownloadModo", 0).AsInteger();
        AdicionaLog("-FModoDownload = " + NomeModo(modo) + ";");
        AdicionaLog("-Executa: Download do arquivo;");
        // Only what this command fetches counts.
        FDownloadFile.clear();

        const auto tenta = [&](TAux::TDownloadModo FModo) {
            const bool baixado = FModo == TAux::DowModRede ? DownloadArquivoRede(FArquivo, "")
                                 : FModo == TAux::DowModHTTP ? DownloadArquivoHTTP(FArquivo, FCaminho)
                                                             : DownloadArquivoNavegador(FArquivo, FCaminho);
            if (!baixado) AdicionaLog("-Download do arquivo não executado;");
            return baixado;
        };
        bool prossegue = true;
        if (!FDownloadModos.empty() && !FDownloadModos.contains(TAux::DowModTodos)) {
            for (const auto escolhido : {TAux::DowModRede, TAux::DowModHTTP, TAux::DowModNavegador})
                if (FDownloadModos.contains(escolhido)) tenta(escolhido);
        } else if (modo == TAux::DowModTodos) {
            // The messages of each failed mode are written as it fails.
            prossegue = DownloadArquivoRede(FArquivo, "") || DownloadArquivoHTTP(FArquivo, FCaminho) ||
                        DownloadArquivoNavegador(FArquivo, FCaminho);
            if (!prossegue) AdicionaLog("-Download do arquivo não executado;");
        } else if (modo >= TAux::DowModRede && modo <= TAux::DowModNavegador) {
            prossegue = tenta(static_cast<TAux::TDownloadModo>(modo));
        }

        if (prossegue) {
            AdicionaLog("-Verifica: Arquivo baixado;");
            AdicionaLog("-FDownloadFile = " + FDownloadFile + ";");
            if (FDownloadFile.empty() || !ArquivoExiste(FDownloadFile)) {
                AdicionaLog("-Arquivo não encontrado na pasta de destino;");
            } else {
                AdicionaLog("-Verifica: Instalação do arquivo baixado;");
                bool finalizar = false;
                const TResultadoInstalacao instalacao =
                    InstalaArquivo(arquivo::NomeDoArquivo(FDownloadFile), "", finalizar);
                if (instalacao != TResultadoInstalacao::Falha) {
                    // A download no newer than the installed program is not installed.
                    AdicionaLog(instalacao == TResultadoInstalacao::Instalado ? "-Arquivo instalado;"
                                                                               : "-Nenhuma instalação necessária;");
                    AdicionaLog("-DataArquivo.ComandoExecutaDownloadArquivo = OK;");
                    resultado = true;
                } else {
                    AdicionaLog("-Verifica: Agendamento de instalação do arquivo baixado;");
                    const auto agenda = ModuloPreparado<TDataAgendamento>(*this);
                    if (agenda && RegistraAgendamentoArquivo(*agenda, FDataBase->FEquipamento.IdEquipamento,
                                                             cmdArquivoInstalar, {{"ARQUIVO", FArquivo}, {"VERSAO", ""}})) {
                        AdicionaLog("-DataArquivo.ComandoExecutaDownloadArquivo = OK;");
                        resultado = true;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.ComandoExecutaDownloadArquivo;");
    return resultado;
}

bool TDataArquivo::MoveZipAnterior(const std::string& FArquivo) {
    AdicionaLog("-Verifica: Arquivo zip.old;");
    const std::string zip = arquivo::PastaDownload() + arquivo::TrocaExtensao(FArquivo, ".zip");
    if (!Existe(zip)) return true;
    AdicionaLog("-Backup download anterior = " + zip + ";");
    std::string erro;
    if (arquivo::ApagaArquivo(zip + ".old", erro) && arquivo::MoveArquivo(zip, zip + ".old", erro)) return true;
    AdicionaLog("-Erro = " + erro + ";");
    AdicionaLog("-Não foi possível mover o arquivo de execução para o diretório de download;");
    return false;
}

bool TDataArquivo::PreparaDestino(const std::string& FArquivo) {
    AdicionaLog("-Verifica: Diretório de destino;");
    const std::string destino = arquivo::PastaDownload();
    AdicionaLog("-Diretório de destino = " + destino + ";");
    std::error_code erro;
    fs::create_directories(destino, erro);
    if (erro || !fs::is_directory(destino, erro)) {
        AdicionaLog("-Não foi possível criar o diretório de destino;");
        return false;
    }
    return MoveZipAnterior(FArquivo);
}

namespace {

// The first lines of every mode: the file name as the vendor gave it must name a file of
// the download folder.
bool ArquivoInformado(const std::string& FArquivo) {
    AdicionaLog("-Verifica: Arquivo informado;");
    if (platform::Trim(FArquivo).empty()) {
        AdicionaLog("-Arquivo não informado;");
        return false;
    }
    if (!arquivo::NomeSimples(FArquivo)) {
        LogNomeRecusado(FArquivo);
        return false;
    }
    return true;
}

// Only web addresses are fetched or handed to the browser.
bool EnderecoAceito(const std::string& FCaminho) {
    if (platform::IsHttpAddress(FCaminho)) return true;
    AdicionaLog("-Endereço não aceito (somente http e https): " + FCaminho + ";");
    return false;
}

} // namespace

bool TDataArquivo::DownloadArquivoRede(const std::string& FArquivo, const std::string& FCaminho) {
    bool resultado = false;
    AdicionaLog("DataArquivo.DownloadArquivoRede:");
    try {
        AdicionaLog("-FArquivo = " + FArquivo + ";");
        AdicionaLog("-FCaminho = " + FCaminho + ";");
        if (ArquivoInformado(FArquivo)) {
            AdicionaLog("-Verifica: Caminho informado;");
            AdicionaLog("-Verifica: Equipamento;");
            std::string origem;
            if (FDataBase->FEquipamento.Servidor) {
                AdicionaLog("-Equipamento central;");
            } else if (!FCaminho.empty()) {
                origem = platform::IncludeTrailingPathDelimiter(FCaminho) + FArquivo;
            } else {
                // The central machine's share, reached by its name and else by its address.
                const TAux::TEquipamentoPC central = FDataBase->EquipamentoPCCentral();
                for (const std::string& maquina : {central.Nome, central.IPv4}) {
                    if (!arquivo::NomeSimples(maquina)) continue;
                    const std::string pasta = PastaCompartilhamentos() + maquina + "/Exec/";
                    AdicionaLog("-Caminho = " + pasta + ";");
                    if (ArquivoExiste(pasta + FArquivo)) {
                        origem = pasta + FArquivo;
                        break;
                    }
                }
                if (origem.empty()) AdicionaLog("-Arquivo para download não encontrado;");
            }
            if (!origem.empty() && PreparaDestino(FArquivo)) {
                const std::string destino = arquivo::PastaDownload() + FArquivo;
                AdicionaLog("-Executa: Download do arquivo em rede;");
                AdicionaLog("-Arquivo esperado = " + origem + ";");
                AdicionaLog("-Arquivo destino = " + destino + ";");
                std::string erro;
                arquivo::ApagaArquivo(arquivo::PastaDownload() + arquivo::TrocaExtensao(FArquivo, ".old"), erro);
                // A file left by an earlier run is replaced: only this run's copy counts.
                const std::string parcial = destino + ".part";
                std::error_code falha;
                if (fs::copy_file(origem, parcial, fs::copy_options::overwrite_existing, falha) &&
                    arquivo::PacoteLegivel(parcial, destino, erro) && arquivo::MoveArquivo(parcial, destino, erro)) {
                    FDownloadFile = destino;
                    AdicionaLog("-Arquivo baixado: " + destino + ";");
                    AdicionaLog("-DataArquivo.DownloadArquivoRede = OK;");
                    resultado = true;
                } else {
                    AdicionaLog("-Erro = " + (falha ? falha.message() : erro) + ";");
                    arquivo::ApagaArquivo(parcial, erro);
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.DownloadArquivoRede;");
    return resultado;
}

void TDataArquivo::DownloadAfterDownload(const std::string& FArquivo, bool FCompleto) {
    AdicionaLog("AfterDownload: " + FArquivo);
    if (FCompleto && ArquivoExiste(FArquivo)) {
        AdicionaLog("AfterDownload: FileOK;");
        FDownloadOK = true;
    } else {
        FDownloadFail = true;
    }
}

bool TDataArquivo::DownloadArquivoHTTP(const std::string& FArquivo, const std::string& FCaminho) {
    bool resultado = false;
    AdicionaLog("DataArquivo.DownloadArquivoHTTP:");
    try {
        AdicionaLog("-FArquivo = " + FArquivo + ";");
        AdicionaLog("-FCaminho = " + FCaminho + ";");
        if (ArquivoInformado(FArquivo)) {
            AdicionaLog("-Verifica: Caminho informado;");
            std::string endereco = FCaminho;
            if (platform::Trim(endereco).empty()) {
                AdicionaLog("-Caminho não informado;");
                endereco = EnderecoDownloadPadrao() + NameOnly(FArquivo) + ".zip";
                AdicionaLog("-FCaminho = " + endereco + ";");
            }
            if (EnderecoAceito(endereco) && PreparaDestino(FArquivo)) {
                AdicionaLog("-Executa: Download do arquivo;");
                FDownloadOK = false;
                FDownloadFail = false;
                const std::string destino = arquivo::PastaDownload() + arquivo::TrocaExtensao(FArquivo, ".zip");
                // Written under a name of its own; only a complete answer takes the package's name.
                const std::string parcial = destino + ".part";
                AdicionaLog("-Aguarda: Termino do download;");
                const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(FTempoEsperaDownload);
                bool esgotado = false;
                platform::DownloadRequest pedido;
                pedido.url = endereco;
                pedido.targetFile = parcial;
                pedido.connectTimeoutMs = kTempoConexaoMs;
                pedido.maxBytes = kTamanhoMaximoDownload;
                pedido.onProgress = [&](std::uint64_t, std::uint64_t) {
                    platform::ProcessMessages();
                    esgotado = std::chrono::steady_clock::now() >= limite;
                    return !esgotado;
                };
                const platform::DownloadResult baixado = platform::DownloadFile(pedido);
                // A transfer that ended well may still hold less than the package: a peer that
                // sends more than it announced leaves only the announced bytes.
                std::string erro = baixado.error;
                const bool completo = baixado.complete && arquivo::PacoteLegivel(parcial, destino, erro) &&
                                      arquivo::MoveArquivo(parcial, destino, erro);
                std::string ignorado;
                if (baixado.complete && !completo) arquivo::ApagaArquivo(parcial, ignorado);
                DownloadAfterDownload(destino, completo);
                if (esgotado) {
                    AdicionaLog("-Tempo de espera esgotado;");
                } else if (FDownloadOK) {
                    FDownloadFile = destino;
                    AdicionaLog("-Arquivo baixado: " + destino + ";");
                    AdicionaLog("-DataArquivo.DownloadArquivoHTTP = OK;");
                    resultado = true;
                } else {
                    AdicionaLog("-Erro = " + erro + ";");
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataArquivo.DownloadArquivoHTTP;");
    return resultado;
}

bool TDataArquivo::DownloadArquivoNavegador(const std::string& FArquivo, const std::string& FCaminho) {
    bool resultado = false;
    AdicionaLog("DataArquivo.DownloadArquivoNavegador:");
    try {
        resultado = [&] {
            AdicionaLog("-FArquivo = " + FArquivo + ";");
            AdicionaLog("-FCaminho = " + FCaminho + ";");
            if (!ArquivoInformado(FArquivo)) return false;
            AdicionaLog("-Verifica: Caminho informado;");
            if (platform::Trim(FCaminho).empty()) {
                AdicionaLog("-Caminho não informado;");
                return false;
            }
            if (!EnderecoAceito(FCaminho)) return false;

            AdicionaLog("-Verifica: Diretório de download;");
            const std::string downloads = PastaUsuarioDownloads();
            AdicionaLog("-Diretório de download = " + downloads + ";");
            std::error_code falha;
            if (!fs::is_directory(downloads, falha)) {
                AdicionaLog("-Diretório de downloads não encontrado;");
                return false;
            }
            AdicionaLog("-Verifica: Arquivo de destino;");
            const std::string nome = GetURLFilename(FCaminho, "/");
            AdicionaLog("-Arquivo de destino = " + nome + ";");
            if (!arquivo::NomeSimples(nome)) {
                LogNomeRecusado(nome);
                return false;
            }
            if (!PreparaDestino(FArquivo)) return false;

            AdicionaLog("-Verifica: Arquivo download anterior;");
            const std::string baixado = downloads + nome;
            std::string erro;
            if (Existe(baixado)) {
                // Moved aside, so that only the file this run's browser saves counts.
                AdicionaLog("-Arquivo download anterior existente = " + baixado + ";");
                if (!arquivo::ApagaArquivo(baixado + ".old", erro) || !arquivo::MoveArquivo(baixado, baixado + ".old", erro)) {
                    AdicionaLog("-Erro: " + erro + ";");
                    return false;
                }
            }

            AdicionaLog("-Executa: Download do arquivo;");
            if (!platform::DesktopSessionAvailable()) {
                AdicionaLog("-Nenhuma sessão gráfica disponível para abrir o navegador;");
                return false;
            }
            if (!platform::OpenAddress(FCaminho)) {
                AdicionaLog("-Não foi possível abrir o navegador (xdg-open);");
                return false;
            }
            const std::string programa = ArquivoEmExecucao().Nome;
            AdicionaLog("-Aguarda: Termino do download;");
            AdicionaLog("-" + programa + ";");
            bool encontrado = false;
            if (programa == "Doravel.exe") {
                Wait(1000);
                encontrado = ArquivoExiste(baixado);
                if (!encontrado) AdicionaLog("-Download não finalizado;");
            } else {
                for (int olhada = 0; olhada < FTempoEsperaDownload && !encontrado; ++olhada) {
                    Wait(1000);
                    encontrado = ArquivoExiste(baixado);
                }
                if (!encontrado) {
                    Wait(1000);
                    AdicionaLog("-Tempo de espera esgotado;");
                }
            }
            if (!encontrado) return false;

            AdicionaLog("-Prepara: Arquivo para pasta de instalação do sistema;");
            const std::string copia = arquivo::PastaDownload() + NameOnly(FArquivo) + arquivo::Extensao(nome);
            if (!arquivo::PacoteLegivel(baixado, copia, erro)) {
                AdicionaLog("-Erro: " + erro + ";");
                return false;
            }
            if (!fs::copy_file(baixado, copia, fs::copy_options::overwrite_existing, falha)) {
                AdicionaLog("-Erro: " + falha.message() + ";");
                AdicionaLog("-Não foi possível copiar o arquivo baixado para a pasta de trabalho do sistema;");
                return false;
            }
            AdicionaLog("-Verifica: Dados do arquivo;");
            FDownloadFile = copia;
            AdicionaLog("-Arquivo baixado: " + copia + ";");
            AdicionaLog("-DataArquivo.DownloadArquivoNavegador = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro: ", e));
    }
    AdicionaLog("DataArquivo.DownloadArquivoNavegador;");
    return resultado;
}
