#include "maintenance/VolumesZip.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"
#include "platform/FileReplacement.h"

namespace fs = std::filesystem;

namespace volumes {

std::string ComZeros(long long FNumero, std::size_t FDigitos) {
    const std::string texto = std::to_string(FNumero);
    return FNumero < 0 || texto.size() >= FDigitos ? texto : std::string(FDigitos - texto.size(), '0') + texto;
}

std::string Extensao(long long FNumero) { return ".z" + ComZeros(FNumero, 2); }

int Parte(const std::string& FArquivo) {
    std::string digitos;
    for (const char c : fs::path(FArquivo).extension().string())
        if (std::isdigit(static_cast<unsigned char>(c))) digitos.push_back(c);
    if (digitos.empty()) return 0;
    int parte = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), parte);
    if (erro != std::errc() || fim != digitos.data() + digitos.size())
        throw std::invalid_argument("Número de volume inválido: " + FArquivo);
    return parte;
}

std::vector<std::string> Volumes(const std::string& FArquivoZip) {
    const fs::path zip(FArquivoZip);
    const std::string prefixo = zip.stem().string() + ".z";
    std::vector<std::string> volumes;
    std::error_code erro;
    for (const auto& entrada : fs::directory_iterator(zip.parent_path(), erro)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.size() > prefixo.size() && nome.starts_with(prefixo) &&
            std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(prefixo.size()), nome.end(),
                        [](unsigned char c) { return std::isdigit(c); }))
            volumes.push_back(entrada.path().string());
    }
    // By number: .z99 comes before .z100.
    std::sort(volumes.begin(), volumes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return volumes;
}

bool ConjuntoCompleto(const std::string& FArquivoZip) {
    const std::vector<std::string> volumes = Volumes(FArquivoZip);
    for (std::size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i] != NameOnly(FArquivoZip) + Extensao(static_cast<long long>(i) + 1)) return false;
    if (TamanhoArquivo(FArquivoZip) <= 0) return false;
    try {
        // The last volume's own count: no volume of the set missing, none of another.
        return static_cast<std::size_t>(Discos(FArquivoZip)) == volumes.size() + 1;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

std::uint64_t LeInteiro(const std::string& FBytes, std::size_t FPosicao, std::size_t FTamanho) {
    if (FPosicao + FTamanho > FBytes.size()) throw std::runtime_error("Registro de ZIP incompleto");
    std::uint64_t valor = 0;
    for (std::size_t i = FTamanho; i-- > 0;) valor = (valor << 8) | static_cast<unsigned char>(FBytes[FPosicao + i]);
    return valor;
}

void PoeInteiro(std::string& FBytes, std::size_t FPosicao, std::uint64_t FValor, std::size_t FTamanho) {
    for (std::size_t i = 0; i < FTamanho; ++i) FBytes[FPosicao + i] = static_cast<char>((FValor >> (8 * i)) & 0xFF);
}

void AcrescentaInteiro(std::string& FBytes, std::uint64_t FValor, std::size_t FTamanho) {
    FBytes.append(FTamanho, '\0');
    PoeInteiro(FBytes, FBytes.size() - FTamanho, FValor, FTamanho);
}

// The end record (22 bytes and a comment of at most 64 KB) closes the archive; a zip64
// locator (20 bytes) just before it points at the zip64 end record.
constexpr std::size_t kFim = 22, kLocalizador = 20, kFim64 = 56, kComentario = 65535;
constexpr std::uint32_t kMaximo16 = 0xFFFF, kMaximo32 = 0xFFFFFFFF;

// The last bytes of a zip file, with the end record found among them.
struct TCauda {
    std::string Bytes;
    std::size_t Fim = 0;  // where the end record starts in Bytes
    bool Zip64() const { return Fim >= kLocalizador && Bytes.compare(Fim - kLocalizador, 4, "PK\x06\x07") == 0; }
};

TCauda LeCauda(const std::string& FArquivoZip) {
    std::ifstream arquivo(FArquivoZip, std::ios::binary | std::ios::ate);
    const std::streamoff tamanho = arquivo ? static_cast<std::streamoff>(arquivo.tellg()) : -1;
    if (tamanho < 0) throw std::runtime_error("Não foi possível ler " + FArquivoZip);
    TCauda cauda;
    const std::size_t lidos = std::min<std::size_t>(static_cast<std::size_t>(tamanho), kFim + kLocalizador + kComentario);
    cauda.Bytes.assign(lidos, '\0');
    arquivo.seekg(tamanho - static_cast<std::streamoff>(lidos));
    if (!arquivo.read(cauda.Bytes.data(), static_cast<std::streamsize>(lidos)))
        throw std::runtime_error("Não foi possível ler " + FArquivoZip);
    for (std::size_t fim = lidos >= kFim ? lidos - kFim + 1 : 0; fim-- > 0;) {
        if (cauda.Bytes.compare(fim, 4, "PK\x05\x06") != 0 || fim + kFim + LeInteiro(cauda.Bytes, fim + 20, 2) != lidos)
            continue;
        cauda.Fim = fim;
        return cauda;
    }
    throw std::runtime_error("Registro final de ZIP não encontrado em " + FArquivoZip);
}

// The volumes of a set read as the one stream they were cut from.
class TSequencia {
public:
    explicit TSequencia(const std::vector<std::string>& FVolumes) : volumes_(FVolumes) {
        std::uint64_t inicio = 0;
        for (const auto& volume : volumes_) {
            inicios_.push_back(inicio);
            inicio += fs::file_size(volume);
        }
        inicios_.push_back(inicio);
    }

    // Where a position that a record gives as (volume, offset in it) lies in the stream.
    std::uint64_t Posicao(std::uint64_t FDisco, std::uint64_t FDeslocamento) const {
        if (FDisco >= volumes_.size() || FDeslocamento > inicios_[FDisco + 1] - inicios_[FDisco])
            throw std::runtime_error("Posição fora do conjunto de volumes: volume " + std::to_string(FDisco + 1));
        return inicios_[FDisco] + FDeslocamento;
    }

    // FTamanho bytes from FPosicao, to FDestino (a new file) or into the text returned.
    std::string Le(std::uint64_t FPosicao, std::uint64_t FTamanho,
                   platform::FileReplacement* FDestino = nullptr) const {
        if (FPosicao + FTamanho > inicios_.back()) throw std::runtime_error("Conjunto de volumes incompleto");
        std::string lidos;
        std::vector<char> bloco(1 << 20);
        for (std::size_t i = 0; FTamanho > 0; ++i) {
            if (FPosicao >= inicios_[i + 1]) continue;
            std::ifstream volume(volumes_[i], std::ios::binary);
            volume.seekg(static_cast<std::streamoff>(FPosicao - inicios_[i]));
            for (std::uint64_t resto = std::min(FTamanho, inicios_[i + 1] - FPosicao); resto > 0;) {
                const auto parte = static_cast<std::streamsize>(std::min<std::uint64_t>(resto, bloco.size()));
                if (!volume.read(bloco.data(), parte)) throw std::runtime_error("Não foi possível ler " + volumes_[i]);
                if (FDestino) FDestino->Write(bloco.data(), static_cast<std::size_t>(parte));
                else lidos.append(bloco.data(), static_cast<std::size_t>(parte));
                resto -= static_cast<std::uint64_t>(parte);
                FPosicao += static_cast<std::uint64_t>(parte);
                FTamanho -= static_cast<std::uint64_t>(parte);
            }
        }
        return lidos;
    }

private:
    std::vector<std::string> volumes_;
    std::vector<std::uint64_t> inicios_;  // where each volume starts, then the end
};

// Where the set's central directory lies, as its end records give it.
struct TDiretorio {
    std::uint64_t Entradas = 0, Tamanho = 0, Inicio = 0;  // Inicio: in the stream
    std::string Comentario;
};

TDiretorio LeDiretorio(const TSequencia& FSequencia, const TCauda& FCauda) {
    const std::string& fim = FCauda.Bytes;
    const std::size_t f = FCauda.Fim;
    TDiretorio diretorio;
    diretorio.Comentario = fim.substr(f + kFim);
    if (!FCauda.Zip64()) {
        diretorio.Entradas = LeInteiro(fim, f + 10, 2);
        diretorio.Tamanho = LeInteiro(fim, f + 12, 4);
        diretorio.Inicio = FSequencia.Posicao(LeInteiro(fim, f + 6, 2), LeInteiro(fim, f + 16, 4));
        return diretorio;
    }
    const std::size_t l = f - kLocalizador;
    const std::string fim64 = FSequencia.Le(FSequencia.Posicao(LeInteiro(fim, l + 4, 4), LeInteiro(fim, l + 8, 8)), kFim64);
    if (fim64.compare(0, 4, "PK\x06\x06") != 0) throw std::runtime_error("Registro final zip64 não encontrado");
    diretorio.Entradas = LeInteiro(fim64, 32, 8);
    diretorio.Tamanho = LeInteiro(fim64, 40, 8);
    diretorio.Inicio = FSequencia.Posicao(LeInteiro(fim64, 16, 4), LeInteiro(fim64, 48, 8));
    return diretorio;
}

// One directory header (from FPosicao of FDiretorio) written for the joined archive: its
// entry's offset counted in the stream less FCorte, on volume 0. The zip64 field keeps
// the sizes it held and takes the offset when it needs 64 bits. FPosicao moves past it.
std::string CabecalhoUnido(const TSequencia& FSequencia, const std::string& FDiretorio, std::size_t& FPosicao,
                           std::uint64_t FCorte) {
    constexpr std::size_t kFixo = 46;
    if (FDiretorio.compare(FPosicao, 4, "PK\x01\x02") != 0) throw std::runtime_error("Diretório do ZIP inválido");
    std::string cabecalho = FDiretorio.substr(FPosicao, kFixo);
    const std::uint64_t nome = LeInteiro(cabecalho, 28, 2), extra = LeInteiro(cabecalho, 30, 2),
                        comentario = LeInteiro(cabecalho, 32, 2);
    const bool tamanho64 = LeInteiro(cabecalho, 24, 4) == kMaximo32, compactado64 = LeInteiro(cabecalho, 20, 4) == kMaximo32,
               posicao64 = LeInteiro(cabecalho, 42, 4) == kMaximo32, disco64 = LeInteiro(cabecalho, 34, 2) == kMaximo16;
    std::uint64_t tamanho = 0, compactado = 0, deslocamento = LeInteiro(cabecalho, 42, 4), disco = LeInteiro(cabecalho, 34, 2);
    std::string outros;  // the extra fields other than zip64's, as they were
    for (std::size_t e = FPosicao + kFixo + nome, fimExtra = e + extra; e + 4 <= fimExtra;) {
        const std::uint64_t id = LeInteiro(FDiretorio, e, 2), dados = LeInteiro(FDiretorio, e + 2, 2);
        if (e + 4 + dados > fimExtra) throw std::runtime_error("Campo extra do ZIP inválido");
        if (id == 0x0001) {
            std::size_t c = e + 4;
            const auto campo = [&](bool FPresente, std::uint64_t& FValor, std::size_t FBytes) {
                if (!FPresente) return;
                FValor = LeInteiro(FDiretorio, c, FBytes);
                c += FBytes;
            };
            campo(tamanho64, tamanho, 8);
            campo(compactado64, compactado, 8);
            campo(posicao64, deslocamento, 8);
            campo(disco64, disco, 4);
        } else {
            outros += FDiretorio.substr(e, 4 + dados);
        }
        e += 4 + dados;
    }
    const std::uint64_t novo = FSequencia.Posicao(disco, deslocamento) - FCorte;
    std::string zip64;
    if (tamanho64) AcrescentaInteiro(zip64, tamanho, 8);
    if (compactado64) AcrescentaInteiro(zip64, compactado, 8);
    if (novo >= kMaximo32) AcrescentaInteiro(zip64, novo, 8);
    std::string extras;
    if (!zip64.empty()) {
        AcrescentaInteiro(extras, 0x0001, 2);
        AcrescentaInteiro(extras, zip64.size(), 2);
        extras += zip64;
        if (LeInteiro(cabecalho, 6, 2) < 45) PoeInteiro(cabecalho, 6, 45, 2);  // zip64 needs version 4.5
    }
    extras += outros;
    PoeInteiro(cabecalho, 30, extras.size(), 2);
    PoeInteiro(cabecalho, 34, 0, 2);
    PoeInteiro(cabecalho, 42, std::min<std::uint64_t>(novo, kMaximo32), 4);
    cabecalho += FDiretorio.substr(FPosicao + kFixo, nome) + extras +
                 FDiretorio.substr(FPosicao + kFixo + nome + extra, comentario);
    FPosicao += kFixo + nome + extra + comentario;
    return cabecalho;
}

// The end records of an archive on one volume whose directory of FEntradas entries and
// FTamanho bytes starts at FInicio; zip64's when a number needs it.
std::string FimUnido(std::uint64_t FEntradas, std::uint64_t FTamanho, std::uint64_t FInicio,
                     const std::string& FComentario) {
    std::string fim;
    if (FEntradas >= kMaximo16 || FTamanho >= kMaximo32 || FInicio >= kMaximo32) {
        fim += std::string("PK\x06\x06", 4);
        AcrescentaInteiro(fim, kFim64 - 12, 8);
        AcrescentaInteiro(fim, 45, 2);
        AcrescentaInteiro(fim, 45, 2);
        AcrescentaInteiro(fim, 0, 8);  // this volume and the directory's: 0
        AcrescentaInteiro(fim, FEntradas, 8);
        AcrescentaInteiro(fim, FEntradas, 8);
        AcrescentaInteiro(fim, FTamanho, 8);
        AcrescentaInteiro(fim, FInicio, 8);
        fim += std::string("PK\x06\x07", 4);
        AcrescentaInteiro(fim, 0, 4);
        AcrescentaInteiro(fim, FInicio + FTamanho, 8);
        AcrescentaInteiro(fim, 1, 4);
    }
    fim += std::string("PK\x05\x06", 4);
    AcrescentaInteiro(fim, 0, 4);
    AcrescentaInteiro(fim, std::min<std::uint64_t>(FEntradas, kMaximo16), 2);
    AcrescentaInteiro(fim, std::min<std::uint64_t>(FEntradas, kMaximo16), 2);
    AcrescentaInteiro(fim, std::min<std::uint64_t>(FTamanho, kMaximo32), 4);
    AcrescentaInteiro(fim, std::min<std::uint64_t>(FInicio, kMaximo32), 4);
    AcrescentaInteiro(fim, FComentario.size(), 2);
    return fim + FComentario;
}

} // namespace

int Discos(const std::string& FArquivoZip) {
    const TCauda cauda = LeCauda(FArquivoZip);
    // A set too large for the end record counts its volumes in the zip64 locator.
    if (cauda.Zip64()) return static_cast<int>(LeInteiro(cauda.Bytes, cauda.Fim - kLocalizador + 16, 4));
    return static_cast<int>(LeInteiro(cauda.Bytes, cauda.Fim + 4, 2)) + 1;
}

void JuntaConjunto(const std::vector<std::string>& FVolumes, const std::string& FDestino) {
    const TSequencia sequencia(FVolumes);
    const TDiretorio diretorio = LeDiretorio(sequencia, LeCauda(FVolumes.back()));
    // The first volume of a set opens with the split marker, which no single archive has.
    const std::string marca = sequencia.Le(0, 4);
    const std::uint64_t corte = marca == std::string("PK\x07\x08", 4) || marca == "PK00" ? 4 : 0;
    if (diretorio.Inicio < corte) throw std::runtime_error("Diretório do ZIP inválido");

    const std::string antigo = sequencia.Le(diretorio.Inicio, diretorio.Tamanho);
    std::string novo;
    std::size_t posicao = 0;
    for (std::uint64_t i = 0; i < diretorio.Entradas; ++i) novo += CabecalhoUnido(sequencia, antigo, posicao, corte);
    if (posicao != antigo.size()) throw std::runtime_error("Diretório do ZIP inválido");

    // A new file, whole or not at all, that takes the name without following a link there.
    platform::FileReplacement unido(FDestino, platform::FileAccess::OwnerAndGroup);
    sequencia.Le(corte, diretorio.Inicio - corte, &unido);
    const std::string fim =
        novo + FimUnido(diretorio.Entradas, novo.size(), diretorio.Inicio - corte, diretorio.Comentario);
    unido.Write(fim.data(), fim.size());
    unido.Commit();
}

bool JuntaLegivel(const std::vector<std::string>& FVolumes, const std::string& FDestino) {
    JuntaConjunto(FVolumes, FDestino);
    std::string falha;
    if (ZipLegivel(FDestino, falha)) return true;
    AdicionaLog("-Conjunto de volumes não legível: " + falha + ";");
    std::error_code erro;
    fs::remove(FDestino, erro);
    return false;
}

bool ArquivosDoConjunto(const std::string& FArquivoZip, std::vector<std::string>& FArquivos) {
    FArquivos.clear();
    std::error_code erro;
    if (!fs::is_regular_file(FArquivoZip, erro)) {
        AdicionaLog("-Arquivo " + FArquivoZip + " não encontrado;");
        return false;
    }
    int discos = 0;
    try {
        discos = Discos(FArquivoZip);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
        return false;
    }
    std::vector<std::string> arquivos;
    for (int parte = 1; parte < discos; ++parte) {
        const std::string volume = NameOnly(FArquivoZip) + Extensao(parte);
        if (!fs::is_regular_file(volume, erro)) {
            AdicionaLog("-Arquivo " + volume + " não encontrado;");
            return false;
        }
        arquivos.push_back(volume);
    }
    arquivos.push_back(FArquivoZip);
    FArquivos = std::move(arquivos);
    return true;
}

bool EscreveConjunto(const std::string& FPrograma, const std::vector<std::string>& FArgumentos,
                     const std::string& FArquivoZip, const std::string& FLinhaFalha) {
    int codigo = 0;
    if (!ExecAndWait(FPrograma, FArgumentos, &codigo)) {
        AdicionaLog(FLinhaFalha + ";");
    } else if (codigo != 0) {
        AdicionaLog(FLinhaFalha + ". Código de saída = " + std::to_string(codigo) + ";");
    } else if (!ConjuntoCompleto(FArquivoZip)) {
        AdicionaLog("-Conjunto de volumes incompleto: " + FArquivoZip + ";");
    } else {
        try {
            // A backup: the logs' mode, not the archiver's.
            for (const std::string& volume : Volumes(FArquivoZip))
                platform::SetFileAccess(volume, platform::FileAccess::OwnerAndGroup);
            platform::SetFileAccess(FArquivoZip, platform::FileAccess::OwnerAndGroup);
            return true;
        } catch (const std::exception& e) {
            AdicionaLog(LinhaErro("-Erro = ", e));
        }
    }
    return false;
}

} // namespace volumes
