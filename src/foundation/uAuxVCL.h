#pragma once
// Routines that touch the running program's surroundings: the daily log, Config.ini,
// the working folders and the operating system.
#include <cstdint>
#include <exception>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/uAux.h"

// ---- Daily log ----

// Appends one line to the program's daily log, Log/<program><yyyyMMdd>.log beside the
// executable: time stamp, ": ", the text; CP1252, CR LF. "--" becomes a separator of 75
// hyphens and a text ending in ":" an entry line filled with hyphens to 75 characters.
// A text longer than a value and its line's words (a value logged without ValorLog) is
// cut as a value is. Lines from several threads are written one after the other, each
// one on disk when the call returns. Never raises: a line that cannot be written is lost.
void AdicionaLog(std::string_view FLinha) noexcept;
// A caught exception's line: FForma (the modules write "=Erro: " or "-Erro = "), the
// message (through ValorLog), ";".
std::string LinhaErro(std::string_view FForma, const std::exception& E);
// The most of one value that a log line shows. Values from peers (an answer, an error
// text) can be megabytes long; a longer value keeps as many of its first characters as
// take kTamanhoMaximoValorLog bytes as written (each control character escaped, up to four
// bytes), followed by "... (" + its whole size + " bytes)". Only the part kept is masked,
// before it is cut (a secret across the cut is masked whole); for AdicionaLog, which masks
// what it shows.
inline constexpr std::size_t kTamanhoMaximoValorLog = 64 * 1024;
std::string ValorLog(std::string_view FValor);
// ValorLog with every secret that MascaraSegredos knows masked at once, also in a value
// shown whole: for a value changed before it is logged (upper-cased, reduced to ASCII),
// which the log writer's own masking would reach too late to recognise.
std::string ValorLogMascarado(std::string_view FValor);
// Moments in the log: its time stamps and the times its lines show.
inline constexpr const char* kFormatoHoraLog = "dd/MM/yyyy hh:mm:ss.zzz";

// ---- Config.ini and working folders ----

// The path of Config.ini beside the executable.
std::string ArquivoConfig();

// Config.ini beside the executable. ParametroIni returns the key's stored value, or the
// empty text when the file or the key is missing; a missing key is then written with
// FDefault when FCriar is set (never the file itself). GravaParametroIni writes only into
// an existing file. Read and write failures raise std::runtime_error, a section, key or
// value holding a line break std::invalid_argument.
std::string ParametroIni(const std::string& FSecao, const std::string& FParametro, const std::string& FDefault,
                         bool FCriar);
void GravaParametroIni(const std::string& FSecao, const std::string& FParametro, const std::string& FValor);
// The time-out of a peer's requests in milliseconds: the key TempoLimite of the section
// when it holds a positive whole number, else FPadrao.
int TempoLimiteIni(const std::string& FSecao, int FPadrao);

// The installed defaults of the built-in credentials (Config.ini, section CREDENCIAIS):
// the text of the installation's defaults file, which the build compiles in, and its
// keys with their values in file order.
std::string_view TextoCredenciaisPadrao();
std::vector<std::pair<std::string, std::string>> CredenciaisPadrao();
// Writes into Config.ini the defaults of CREDENCIAIS that it lacks (a value set by hand
// stays), creating the file when FCriar is set, and leaves the file readable and writable
// by its owner only. The keys written; std::runtime_error when the file cannot be written.
std::vector<std::string> GravaCredenciaisPadrao(bool FCriar);

// Working folders, each ending with a path delimiter. Only TempDir and PastaTrabalho create
// their folders.
std::string PastaExec();
std::string TempDir();
// A working folder of the service in Temp (TempDir() + FNome + delimiter) that no other
// account can have filled or can change: Temp and it are real folders (Temp may be a
// link the installation made) of the service's account that no other account may write.
// One that is missing is made; one of the service's that others may write is closed to
// them first ("-Pasta X aberta a outras contas: fechada;"). Raises std::runtime_error
// naming the folder that is not such (a link, another account's).
std::string PastaTrabalho(const std::string& FNome);
std::string PastaExecArquivos();
std::string PastaExecTempDownload();
// The user's Documents folder, else the EXECUCAO setting, else PastaExecArquivos.
std::string PastaUsuarioDocumentos();
// For the suite's services (name beginning with BrelixSvc) the EXECUCAO setting, for other
// programs the profile's Downloads folder; else PastaExecTempDownload.
std::string PastaUsuarioDownloads();

// ---- System helpers ----

// Shell folder codes: the user's Documents (5) and profile (40) folders, without a
// trailing delimiter; empty for a folder the system does not report or another code.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_PROFILE = 40;
std::string GetSpecialFolderPath(int CSIDLFolder);

// Whether a running process is known by the program file name FNome (with extension;
// letter case ignored); FHandle gets the process identifier of the last one found.
bool ExecutavelEstaAberto(const std::string& FNome, int& FHandle);
// Asks every process ExecutavelEstaAberto would find by FNome to end (SIGTERM, in place
// of the close message to its window) and returns how many were asked.
int FechaExecutavel(const std::string& FNome);
// A file's version "major.minor.release.build" from its version information (a Windows
// program's version resource, or the version section of our own executables); empty
// when it has none. VersaoExe is empty for a missing file too and, with FOnlyNumber,
// keeps only the digits ("1.2.3.4" -> "1234").
std::string VersaoArquivo(const std::string& FArquivo);
std::string VersaoExe(const std::string& FArquivo, bool FOnlyNumber);
// The running executable: its name, its folder with a trailing delimiter and its version
// digits.
TAux::TArquivo ArquivoEmExecucao();
std::string VersaoEmExecucao();
// The one comparison of program versions: negative when FVersao is older than FOutra,
// 0 when they are the same version, positive when it is newer. Four-part texts
// ("2.0.1.0", two to four parts) compare part by part. A text of digits only is how
// the suite records a version (its points dropped, "2010"); as those digits cannot be
// split back into parts, such a text compares with the other side's digits, both read
// as whole numbers of any length. An empty text, a missing file's version or any other
// text counts as version 0.
int ComparaVersao(std::string_view FVersao, std::string_view FOutra);
// The serial of a volume as 8 upper-case hexadecimal digits: FDrive is a drive letter
// (its root as NativePath maps it) or a path on the volume. Empty when unreadable.
std::string SerialVolume(const std::string& FDrive);
std::string NomeMaquina();

// Hexadecimal text (one trailing "H" allowed) as a number; 0 for any other character.
std::int64_t HexToInt(const std::string& HexStr);
// "%XX" becomes the character with that code (one character per byte: escaped UTF-8
// sequences are not combined), "+" a blank.
std::string UrlDecode(const std::string& EncodedStr);
// The decoded text after the last character of Delimiter. Never a name that leaves its
// folder: an escaped separator keeps only what follows it, and "." or ".." give empty.
std::string GetURLFilename(const std::string& FilePath, const std::string& Delimiter = "/");

// Sleep, then let the main thread's loop run what is pending.
void Wait(int FInterval);
// Waits in steps of Wait(1) until FThread holds no work or its work has finished.
void WaitThread(std::future<void>& FThread, int FTimeOut);

// Runs the program (a name without a folder is looked up on PATH) with the arguments as
// they are, never through a shell, in the program's own folder, and waits for its end
// without a time limit. Whether it started; the exit code goes to aExitCode when given.
bool ExecAndWait(const std::string& aFileName, const std::vector<std::string>& aParams, int* aExitCode = nullptr);

// Deletes the folder tree; what cannot be deleted (a read-only file, one in use) stays,
// and with it its folders. Nothing is reported.
void DeleteDir(const std::string& FDirName);
// The file's size in bytes; -1 when it cannot be read.
std::int64_t TamanhoArquivo(const std::string& aFilename);
// The error-recording hook of the write-back and the e-mail module: records nothing.
void GravaERRO(const std::string& FException, const std::string& FMessage, bool FShowError = false,
               const std::string& FArqName = "");
// One plain file-name component: trimmed, without any "/" or "\\", without the first
// "?", double quote, "*", ":" and "|" (one of each); "." and ".." give the empty name.
std::string CorrectFileName(const std::string& FFileName);
// Asks the service manager to stop FService (FMachine empty or this machine's name) and
// returns without waiting; whether the request was taken.
bool ServiceStop(const std::string& FMachine, const std::string& FService);
