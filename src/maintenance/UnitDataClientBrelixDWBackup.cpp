// The cloud client's backup upload: one volume per call, each call scheduling the next.
//
// A first call (the backup archive, part 0) works in a folder of its own under
// Temp/BackupNuvem, named after the moment: it joins a backup written in
// volumes into one archive there, extracts DADOS.FBK, packs it again as NAME.zip, splits
// that with Info-ZIP into NAMEP.z01, NAMEP.z02 ... and NAMEP.zip, and sends NAMEP.zip. Each later call sends the volume its schedule names.
// The folder goes with the last volume, or when a first call fails (its retry starts
// afresh); two backups of the same name never share one. Beside the volumes the first
// call records each one's size and CRC-32 (NAMEP.crc); a volume goes out only as recorded.
#include "maintenance/UnitDataClientBrelixDW.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataArquivoPassos.h"
#include "maintenance/VolumesZip.h"
#include "platform/DateTime.h"
#include "platform/FileIO.h"
#include "platform/OwnFolders.h"
#include "platform/Paths.h"
#include "platform/ZipWriter.h"
#include "schedules/UnitDataAgendamento.h"

namespace fs = std::filesystem;
using platform::FormatDateTime;

namespace {

constexpr const char* kNomeEvento = "EnviaBackupNuvemParticionado";
constexpr int kTamanhoVolumePadrao = 40;  // MB
constexpr std::uintmax_t kMegabyte = 1024 * 1024;

bool Existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(caminho, erro);
}

// The working folder in Temp where the upload's folders lie: only folders directly in it
// are ever deleted.
constexpr const char* kPastaEnvioNuvem = "BackupNuvem";
std::string PastaEnvioNuvem() { return TempDir() + kPastaEnvioNuvem + platform::PathDelim; }

// A new folder for one upload: the moment, with a counter when taken. The backup's name
// is in its files' names only, not twice in a later volume's path. Made by this call in
// a working folder no other account can change, it holds only what the upload writes.
std::string NovaPastaEnvio() {
    const std::string base = PastaTrabalho(kPastaEnvioNuvem) + FormatDateTime("yyyyMMddhhmmsszzz", platform::Now());
    std::error_code erro;
    for (int tentativa = 1; tentativa <= 100; ++tentativa) {
        const std::string pasta = tentativa == 1 ? base : base + "-" + std::to_string(tentativa);
        if (platform::CreateFolders(pasta, erro)) return WithDelim(pasta);
        if (erro) break;
    }
    return {};
}

// The real path of FPasta when it is an upload's folder: a folder directly in
// Temp/BackupNuvem, by real paths (links resolved).
std::optional<fs::path> PastaDeEnvio(const std::string& FPasta) {
    std::error_code erro;
    const fs::path raiz = fs::canonical(PastaEnvioNuvem(), erro);
    const fs::path pasta = erro ? fs::path() : fs::canonical(FPasta, erro);
    if (erro || pasta.parent_path() != raiz) return std::nullopt;
    return pasta;
}

// Deletes an upload's folder with its content, only when it is one this client made. A
// path that a schedule row names elsewhere deletes nothing.
void RemovePastaEnvio(const std::string& FPasta) {
    const std::optional<fs::path> pasta = PastaDeEnvio(FPasta);
    if (!pasta) {
        AdicionaLog("-Pasta " + FPasta + " não removida: fora da pasta de envio " + PastaEnvioNuvem() + ";");
        return;
    }
    std::error_code erro;
    fs::remove_all(*pasta, erro);
    if (erro) AdicionaLog("-Não foi possível remover a pasta " + pasta->string() + ": " + erro.message() + ";");
}

// A later volume's name in its schedule: its folder's only volume of that extension
// ("*.z01"). No file of the suite's Windows installations can be called so.
constexpr const char* kVolumeDaPasta = "*";

// A later volume as its schedule carries it: its folder, relative to the program folder
// when below it, and "*" + its extension ("Temp/BackupNuvem/<moment>/*.z01"), so that it
// fits the schedule's parameter (128 characters) whatever the backup's name and however
// long the folder the program was installed in.
std::string CaminhoAgendado(const std::string& FVolume) {
    const std::string programa = PastaExec();
    const fs::path volume(FVolume);
    std::string pasta = WithDelim(volume.parent_path().string());
    if (pasta.starts_with(programa)) pasta.erase(0, programa.size());
    return pasta + kVolumeDaPasta + volume.extension().string();
}

// The volume a call names: a relative path (a schedule's) lies below the program folder;
// "*" + a later volume's extension is the one volume of that folder with that extension.
// A path to any other name is the file as it stands (a backup archive, or a volume that a
// schedule of an earlier version names by its own name).
std::string CaminhoDoVolume(const std::string& FFile) {
    std::string caminho = platform::NativePath(FFile);
    if (fs::path(caminho).is_relative()) caminho = PastaExec() + caminho;
    const fs::path padrao(caminho);
    if (padrao.stem() != kVolumeDaPasta || volumes::Parte(caminho) == 0) return caminho;
    std::vector<std::string> achados;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(padrao.parent_path(), erro))
        if (entrada.path().extension() == padrao.extension() && entrada.path().stem() != kVolumeDaPasta)
            achados.push_back(entrada.path().string());
    if (achados.size() == 1) return achados.front();
    if (achados.size() > 1)
        AdicionaLog("-Mais de um volume " + padrao.extension().string() + " em " + padrao.parent_path().string() + ";");
    return caminho;
}

// The path a call was given, as the cloud receives it: a volume its schedule names by
// extension under its own name ("Temp/BackupNuvem/<moment>/NAMEP.z01").
std::string CaminhoDaChamada(const std::string& FFile, const std::string& FVolume) {
    const std::string caminho = platform::NativePath(FFile);
    const std::string nome = fs::path(caminho).filename().string();
    return fs::path(nome).stem() == kVolumeDaPasta
               ? caminho.substr(0, caminho.size() - nome.size()) + arquivo::NomeDoArquivo(FVolume)
               : FFile;
}

// Where the set of the volume FVolume records its volumes: NAMEP.crc beside NAMEP.zip,
// one line per volume: its file name, its size and its CRC-32 (hexadecimal), by tabs.
std::string RegistroDoConjunto(const std::string& FVolume) { return NameOnly(FVolume) + ".crc"; }

// A volume's line of the record, for its bytes.
std::string LinhaDoRegistro(const std::string& FVolume, std::string_view FBytes) {
    std::ostringstream linha;
    linha << arquivo::NomeDoArquivo(FVolume) << '\t' << FBytes.size() << '\t' << std::hex
          << crc32_z(0, reinterpret_cast<const Bytef*>(FBytes.data()), FBytes.size()) << '\n';
    return linha.str();
}

// The largest volume a set of volumes of FTamanho MB (BackupNuvemTamanho) holds.
std::uintmax_t MaiorVolume(int FTamanho) {
    return static_cast<std::uintmax_t>(std::max(FTamanho, kTamanhoVolumePadrao)) * kMegabyte;
}

// Records every volume of the set FConjunto (its last volume) as it lies now.
void RegistraConjunto(const std::string& FConjunto, std::uintmax_t FLimite) {
    std::vector<std::string> arquivos = volumes::Volumes(FConjunto);
    arquivos.push_back(FConjunto);
    std::string registro;
    for (const std::string& volume : arquivos) registro += LinhaDoRegistro(volume, platform::ReadWholeFile(volume, FLimite));
    platform::WriteWholeFile(RegistroDoConjunto(FConjunto), registro, platform::FileAccess::OwnerAndGroup);
}

// The highest part number among the volumes a set's record names: the set's total, as
// it was written, whatever its folder holds now.
int TotalDoRegistro(const std::string& FRegistro) {
    int total = 0;
    std::istringstream linhas(FRegistro);
    for (std::string linha; std::getline(linhas, linha);)
        total = std::max(total, volumes::Parte(linha.substr(0, linha.find('\t'))));
    return total;
}

// A volume as its set recorded it: its bytes, and the set's total by the record.
struct TVolumeRegistrado {
    std::string Bytes;
    int Total = 0;
};

// The volume FVolume as its set recorded it: a regular file, not a link, in one of the
// upload's folders (a folder of the service's own that no other account may write, in
// Temp/BackupNuvem, which is one too), of the recorded size and CRC-32. Empty after the
// line that says why not ("=Volume recusado: ...;").
std::optional<TVolumeRegistrado> LeVolumeRegistrado(const std::string& FVolume, std::uintmax_t FLimite) {
    try {
        const std::string pasta = fs::path(FVolume).parent_path().string();
        PastaTrabalho(kPastaEnvioNuvem);  // refuses one that another account can change
        if (!PastaDeEnvio(pasta)) throw std::runtime_error(FVolume + " fora da pasta de envio " + PastaEnvioNuvem());
        if (const std::string motivo = platform::NotOwnFolder(pasta); !motivo.empty())
            throw std::runtime_error("Pasta " + pasta + " recusada: " + motivo);
        const auto semLink = platform::FinalLink::Refuse;
        const std::string registro = platform::ReadWholeFile(RegistroDoConjunto(FVolume), 1024 * 1024, semLink);
        std::string bytes = platform::ReadWholeFile(FVolume, FLimite, semLink);
        if (("\n" + registro).find("\n" + LinhaDoRegistro(FVolume, bytes)) == std::string::npos)
            throw std::runtime_error(FVolume + " não é o volume registrado em " + RegistroDoConjunto(FVolume));
        return TVolumeRegistrado{std::move(bytes), TotalDoRegistro(registro)};
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Volume recusado: ", e));
        return std::nullopt;
    }
}

std::string Juntos(const std::vector<std::string>& FPartes) {
    std::string texto;
    for (const auto& parte : FPartes) texto += (texto.empty() ? "" : " ") + parte;
    return texto;
}

} // namespace

std::string TDataClientBrelixDW::JuntaVolumes(const std::string& FArquivo, const std::string& FPastaEnvio) {
    std::vector<std::string> arquivos;
    if (!volumes::ArquivosDoConjunto(FArquivo, arquivos)) return {};
    if (arquivos.size() == 1) return FArquivo;
    // The set is joined here, not by Info-ZIP: its "-s 0" ends well but writes a cut archive
    // for some volume sizes (64, 1024 and 2048 KB). The joined archive lies in a folder of
    // the upload's own, which the upload's folder takes with it.
    const std::string unido = FPastaEnvio + "conjunto" + platform::PathDelim + arquivo::NomeDoArquivo(FArquivo);
    AdicionaLog("-Junta: " + std::to_string(arquivos.size()) + " volumes em " + unido + ";");
    std::error_code erro;
    platform::CreateFolders(fs::path(unido).parent_path().string(), erro);
    if (erro) {
        AdicionaLog("-Não foi possível criar o diretório temporário. (" + unido + "): " + erro.message() + ";");
        return {};
    }
    // Read whole, every entry against its CRC, before anything of it goes out.
    return volumes::JuntaLegivel(arquivos, unido) ? unido : std::string();
}

std::string TDataClientBrelixDW::ReempacotaBackup(const std::string& FArquivo, const std::string& FPastaEnvio) {
    const std::string nome = fs::path(FArquivo).stem().string();
    const std::string pastaExtracao = FPastaEnvio + nome + platform::PathDelim;
    AdicionaLog("-FDirTemp = " + pastaExtracao + ";");
    std::vector<std::string> entradas;
    // Every entry must fit in the free space; nothing is written over.
    ExtraiZip(FArquivo, pastaExtracao, false, entradas,
              {.SemSobrescrever = true, .LimitaTamanho = true, .Acesso = platform::FileAccess::OwnerAndGroup});
    const std::string fbk = pastaExtracao + "DADOS.FBK";
    if (!Existe(fbk)) {
        AdicionaLog("-Arquivo FBK não encontrado no diretório temporário. (" + fbk + ");");
        return {};
    }
    AdicionaLog("-ArquivoFBK extraído = " + fbk + ";");

    const std::string novo = FPastaEnvio + nome + ".zip";
    AdicionaLog("-FNewFile = " + novo + ";");
    AdicionaLog("-FNewZip;");
    AdicionaLog("-Add = DADOS.FBK;");
    platform::ZipWriter zip(novo, platform::FileAccess::OwnerAndGroup);
    zip.AddFile("DADOS.FBK", fbk);
    zip.Close();
    DeleteDir(platform::ExcludeTrailingPathDelimiter(pastaExtracao));
    if (!Existe(novo)) {
        AdicionaLog("-Novo arquivo ZIP não encontrado no diretório temporário. (" + novo + ");");
        return {};
    }
    AdicionaLog("-FNewFile = " + novo + ";");
    return novo;
}

std::string TDataClientBrelixDW::DivideEmVolumes(const std::string& FArquivo, const std::string& FPastaEnvio) {
    const int tamanho = FDataBase->Parametro("BackupNuvemTamanho", kTamanhoVolumePadrao).AsInteger();
    if (tamanho < 1) {
        AdicionaLog("-Tamanho de volume inválido: BackupNuvemTamanho = " + std::to_string(tamanho) + ";");
        return {};
    }
    AdicionaLog("-NewDir = " + FPastaEnvio + ";");
    AdicionaLog("-NewFile = " + FArquivo + ";");
    const std::string conjunto = FPastaEnvio + NameOnly(arquivo::NomeDoArquivo(FArquivo)) + "P.zip";
    const std::string programa = FDataBase->CaminhoExecWinRAR();
    // Info-ZIP in place of the Windows archiver: volumes of `tamanho` MB, the packed
    // archive as the one entry, without its folder.
    const std::vector<std::string> argumentos = {"-q", "-j", "-s", std::to_string(tamanho * 1024) + "k", conjunto,
                                                 FArquivo};
    AdicionaLog(programa + "\r\n" + Juntos(argumentos) + ";");
    const bool escrito = volumes::EscreveConjunto(programa, argumentos, conjunto, "=Erro ao executar comando WinRAR");
    std::string erro;
    arquivo::ApagaArquivo(FArquivo, erro);  // it went into the volumes
    if (!escrito) return {};
    RegistraConjunto(conjunto, MaiorVolume(tamanho));
    return conjunto;
}

bool TDataClientBrelixDW::AgendaProximoVolume(const std::string& FProximo) {
    return RegistraSeguimentoBackup(*this, FDataBase->FEquipamento.IdEquipamento, cmdBackupEnviarNuvem,
                                    [&](TDataAgendamento& FAgenda, int FIdAgendamento) {
                                        return FAgenda.RegistraAgendamentoParametroString(
                                            FIdAgendamento, "ARQUIVO", CaminhoAgendado(FProximo));
                                    });
}

bool TDataClientBrelixDW::EnviaBackupNuvemParticionado(const std::string& FFile) {
    const std::string nomeEvento = kNomeEvento;
    AdicionaLog(nomeEvento + ":");
    bool resultado = false;
    std::string pastaEnvio;
    try {
        resultado = EnviaVolume(FFile, pastaEnvio);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    // Nothing refers to the volumes of a first call that failed: its retry makes new ones.
    if (!resultado && !pastaEnvio.empty()) RemovePastaEnvio(pastaEnvio);
    AdicionaLog(nomeEvento + ";");
    return resultado;
}

bool TDataClientBrelixDW::EnviaVolume(const std::string& FFile, std::string& FPastaEnvio) {
    const std::string nomeEvento = kNomeEvento;
    AdicionaLog("-File = " + FFile + ";");
    const std::string arquivo = CaminhoDoVolume(FFile);
    if (!Existe(arquivo)) {
        AdicionaLog("=Arquivo não encontrado;");
        return false;
    }

    AdicionaLog("-Prepara: Parâmetros;");
    cloud::EventParams params = ParametrosEvento(EventosArquivo, kNomeEvento);
    const int parte = volumes::Parte(arquivo);
    const platform::TDateTime agora = platform::Now();
    params.ByName("Nome").SetString(arquivo::NomeDoArquivo(arquivo));
    params.ByName("Parte").SetInteger(parte);
    params.ByName("IdcBackup").SetInteger(0);
    params.ByName("BkpId").SetInteger(0);
    params.ByName("BkpDataHora").SetDateTime(agora);
    params.ByName("BkpArquivo").SetString(CaminhoDaChamada(FFile, arquivo));
    params.ByName("BkpEmail").SetString("");
    params.ByName("BkpExterno").SetString("");
    AdicionaLog("-Prepara: Extração arquivo DADOS.FDB;");

    std::string atual = arquivo;
    if (parte == 0) {
        const std::string nome = fs::path(arquivo).stem().string();
        FPastaEnvio = arquivo::NomeSimples(nome) ? NovaPastaEnvio() : std::string();
        if (FPastaEnvio.empty()) {
            AdicionaLog("-Não foi possível criar o diretório temporário. (" + PastaEnvioNuvem() + nome + ");");
            return false;
        }
        const std::string backup = JuntaVolumes(arquivo, FPastaEnvio);
        if (backup.empty()) return false;
        atual = ReempacotaBackup(backup, FPastaEnvio);
        if (backup != arquivo) DeleteDir(platform::ExcludeTrailingPathDelimiter(fs::path(backup).parent_path().string()));
        if (atual.empty()) return false;
    }
    AdicionaLog("-Verifica: Divisão do arquivo em partes;");
    if (parte == 0) {
        atual = DivideEmVolumes(atual, FPastaEnvio);
        if (atual.empty()) return false;
        params.ByName("Nome").SetString(arquivo::NomeDoArquivo(atual));
    }
    AdicionaLog("-Prepara: Arquivo;");
    AdicionaLog("-Nome = " + atual + ";");
    if (!Existe(atual)) {
        AdicionaLog("=Arquivo não encontrado no diretório;");
        return false;
    }
    // One copy of the volume in memory, no larger than a volume may be; its Base64 is
    // made while the request goes out.
    const int tamanho = FDataBase->Parametro("BackupNuvemTamanho", kTamanhoVolumePadrao).AsInteger();
    std::optional<TVolumeRegistrado> volume = LeVolumeRegistrado(atual, MaiorVolume(tamanho));
    if (!volume) return false;
    const int total = volume->Total;
    params.ByName("Total").SetInteger(total);
    params.ByName("Arquivo").SetBlob(std::move(volume->Bytes));

    const auto texto = [&params](const char* FNome) { return params.ByName(FNome).AsString(); };
    const TLinhasEntrada linhas = {
        {"Nome", texto("Nome")},
        {"Arquivo", atual},
        {"Parte", texto("Parte")},
        {"Total", texto("Total")},
        {"IdcBackup", texto("IdcBackup")},
        {"BkpId", texto("BkpId")},
        {"BkpDataHora", FormatDateTime("dd/MM/yyyy hh:mm:ss", agora)},
        {"BkpArquivo", texto("BkpArquivo")},
        {"BkpEmail", texto("BkpEmail")},
        {"BkpExterno", texto("BkpExterno")},
    };
    if (!ExecutaEventoComLinhas(EventosArquivo, params, linhas)) return false;

    AdicionaLog("-Verifica: Agendamento para envio do próximo arquivo;");
    const bool aceito = params.ByName("Result").AsBoolean();
    if (!aceito) {
        AdicionaLog("-Result = " + texto("Result") + ";");
    } else if (parte < total && !AgendaProximoVolume(NameOnly(atual) + volumes::Extensao(parte + 1))) {
        return false;  // the volume is there; a retry sends it again and schedules the next one
    } else {
        AdicionaLog("=\"" + nomeEvento + "\" executado com sucesso;");
    }
    AdicionaLog("-Verifica: Remoção da pasta temporária;");
    if (aceito && parte >= total) RemovePastaEnvio(fs::path(atual).parent_path().string());
    AdicionaLog("-" + nomeEvento + " = OK;");
    return aceito;
}
