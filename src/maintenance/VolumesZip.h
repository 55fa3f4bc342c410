#pragma once
// The volumes of a zip archive split by Info-ZIP: NAME.z01, NAME.z02 ... and NAME.zip,
// the last one written, all in one folder. Numbers past 99 take more digits (NAME.z100).
#include <cstddef>
#include <string>
#include <vector>

namespace volumes {

// The number with at least FDigitos digits (7, 3: "007").
std::string ComZeros(long long FNumero, std::size_t FDigitos);
// The extension of volume FNumero: ".z" + at least two digits (1: ".z01", 100: ".z100").
std::string Extensao(long long FNumero);
// The part number a volume's name holds: the digits of its extension (".z01" 1, ".z12"
// 12), 0 when it has none (".zip"). Raises std::invalid_argument for a number too large
// to be a volume's.
int Parte(const std::string& FArquivo);

// The .zNN volumes beside FArquivoZip (any .zNN name of the same base, gaps included),
// by number.
std::vector<std::string> Volumes(const std::string& FArquivoZip);
// A set as Info-ZIP leaves it: .z01 upwards without a gap and nothing past it, then the
// .zip, not empty, whose end record counts exactly these volumes.
bool ConjuntoCompleto(const std::string& FArquivoZip);
// How many volumes the set whose last volume is FArquivoZip has, by that volume's own end
// record (1: a plain archive). Raises std::runtime_error when it holds no end record (no
// zip, or one cut short).
int Discos(const std::string& FArquivoZip);
// Every file of the backup FArquivoZip: the volumes its end record counts (.z01 upwards)
// and then itself. False, with FArquivos empty, after the line that names what is
// missing ("-Arquivo X não encontrado;") or what does not read as a zip.
bool ArquivosDoConjunto(const std::string& FArquivoZip, std::vector<std::string>& FArquivos);
// Writes the set FVolumes (.z01 upwards, then the .zip; as ArquivosDoConjunto gives them)
// as the one archive FDestino: the volumes' bytes one after the other without the split
// marker, and a directory whose entries count their offsets from its start. FDestino is
// a new file (0640) that takes the place of whatever has that name, never writing through
// a link there. Raises std::runtime_error when the set does not read as one (and leaves
// no FDestino).
void JuntaConjunto(const std::vector<std::string>& FVolumes, const std::string& FDestino);
// Joins the set FVolumes as FDestino (JuntaConjunto) and reads that archive whole, every
// entry to its end against its CRC: whether the set is whole as it lies now. False after
// the line "-Conjunto de volumes não legível: ...;", with no FDestino left. Raises
// std::runtime_error as JuntaConjunto does.
bool JuntaLegivel(const std::vector<std::string>& FVolumes, const std::string& FDestino);
// Runs Info-ZIP (FPrograma) with FArgumentos, which write the set FArquivoZip, and waits
// for it, then gives every volume the logs' mode (0640). Started is not done: true only
// when it ended with exit code 0 and left the whole set; else false after the line that
// says why (FLinhaFalha + ";" when it could not be started, FLinhaFalha + ". Código de
// saída = N;", "-Conjunto de volumes incompleto: ...;", "-Erro = ...;").
bool EscreveConjunto(const std::string& FPrograma, const std::vector<std::string>& FArgumentos,
                     const std::string& FArquivoZip, const std::string& FLinhaFalha);

} // namespace volumes
