#pragma once
// Shared records, enumerations and small conversions used by every module.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/FileIO.h"

// ---- Shared records and enumerations (class TAux) ----

// The shared data model: records that cross modules, and enumerations whose ordinals are
// stored in the databases or in parameter values, so their order is part of the stored
// format and must never change.
struct TAux {
    using TArrayOfString = std::vector<std::string>;

    // Stored in PESSOA_FONES.TIPOF.
    enum TFoneTipo { fontipFixo, fontipCelular, fontip0800, fontipWhatsapp, fontipOutro };
    // Stored as three-digit codes "000" to "011" inside PESSOA_FONES.FUNCAO.
    enum TFoneFuncao {
        fonfunNenhum,
        fonfunSMS,
        fonfunWhatsapp,
        fonfunWhatsappSuporte,
        fonfunWhatsappSuporteContador,
        fonfunWhatsappSuporteResumoDiarioQtdMinEstoque,
        fonfunWhatsappSuporteResumoDiarioPedidosVenda,
        fonfunWhatsappSuporteMovimentacaoEstoqueDia,
        fonfunWhatsappSuportePermissaoVerificada,
        fonfunWhatsappSuportePermissaoConcedida,
        fonfunWhatsappSuporteOperacaoLimiteDesconto,
        fonfunWhatsappSuportePedidoVendaLimiteDesconto,
    };
    // Stored in API_REQUISICAO.API.
    enum TApi { apiNenhuma, apiBrelix, apiConnectZap, apiWhatsappGW, apiGoogleFCM, apiReceitaWS };
    // Stored in API_REQUISICAO.METODO.
    enum THttpMethod { hmHead, hmGet, hmPost, hmOptions, hmTrace, hmPut, hmDelete, hmConnect, hmPatch };
    // Stored in the parameter DownloadModo.
    enum TDownloadModo { DowModTodos, DowModRede, DowModHTTP, DowModNavegador };
    // Kept in the DF-e query records.
    enum TDistrDFeTipo { tdidfeConsulta, tdidfeConsultaUltNSU, tdidfeConsultaNSU, tdidfeConsultaChave };
    // Passed to the report module only.
    enum TReportAction { racNenhum, racExibir, racImprimir, racEnviarEmail, racEnviarWhatsapp, racGerarPDF, racGerarXLS };
    // Stored in WHATSAPP_MENSAGEM.TIPO.
    enum TTipoMensagem { msgTexto, msgArquivo };

    using TFoneTipoOptions = std::set<TFoneTipo>;
    using TFoneFuncaoOptions = std::set<TFoneFuncao>;
    using TDownloadModos = std::set<TDownloadModo>;

    struct TEquipamentoPC {
        int IdEquipamento = 0;  // machine register key, 0 when not registered
        std::string Nome;
        std::string IPv4;
        std::string Volume;     // 8 upper-case hexadecimal digits
        bool Servidor = false;  // the main database file is local
        bool ServidorWeb = false;
        bool TerminalSuporte = false;
    };

    struct TPesEmitente {
        int Identificador = 0;
        int Regime = 0;
        int Inativo = 0;
    };
    struct TPesCliente {
        int Identificador = 0;
        int Inativo = 0;
    };
    struct TPesUsuario {
        int Identificador = 0;
        std::string Login;
        platform::TDateTime PrimeiroAcesso;
        platform::TDateTime UltimoAcesso;
    };
    struct TPesRegistro {
        int Identificador = 0;
        std::string IdwPessoa;  // the person's identifier at the vendor cloud
        std::string Protocolo;
        platform::TDateTime Solicitado;
        platform::TDateTime Registrado;
    };
    struct TToken {
        int IdPessoa = 0;
        std::string Token;
        std::string Protocolo;
    };

    struct TEstado {
        int IdEstado = 0;
        std::string Estado;
        std::string UF;
    };
    struct TMunicipio {
        int IdMunicipio = 0;
        std::string Municipio;
        TEstado Estado;
    };
    struct TPais {
        int IdPais = 0;
        std::string Pais;
    };
    struct TEndereco {
        int IdEndereco = 0;
        int IdPessoa = 0;
        std::string Logradouro;
        std::string Numero;
        std::string Complemento;
        std::string Bairro;
        TMunicipio Municipio;
        TPais Pais;
    };
    struct TPesFone {
        int IdPesFone = 0;
        int IdPessoa = 0;
        std::string Numero;         // normalised (FoneNumeroTratado)
        std::string NumeroOrigem;   // as stored
        std::string NumeroMascara;  // display form
        std::string Descricao;
    };
    struct TPesEmail {
        int IdPesEmail = 0;
        int IdPessoa = 0;
        std::string Endereco;
        std::string Descricao;
    };
    using TEnderecos = std::vector<TEndereco>;
    using TPesFones = std::vector<TPesFone>;
    using TPesEmails = std::vector<TPesEmail>;

    struct TPessoa {
        int Identificador = 0;
        std::string Nome;      // legal name
        std::string Fantasia;  // trade name
        std::string CNPJCPF;
        std::string IE;
        int ProdutorRural = 0;
        TEnderecos Enderecos;
        TPesFones Telefones;
        TPesEmails Emails;
        TPesEmitente Emitente;
        TPesCliente Cliente;
        TPesUsuario Usuario;
        TPesRegistro Registro;     // registration with the vendor cloud
        TPesRegistro AutRegistro;  // automation registration
    };

    struct TTipProduto {
        int Tipo = 0;
        std::string Descricao;
    };
    struct TEstProduto {
        int IdProduto = 0;
        TTipProduto Tipo;
        TPessoa Emitente;
        platform::TDateTime DataHora;
        std::string Nome;
        std::string Un;
        double VlrCusto = 0, VlrPreco = 0, VlrCustoMedio = 0, QtdEstoque = 0, QtdDisponivel = 0;
        platform::TDateTime Registro;
    };
    using TEstoque = std::vector<TEstProduto>;

    struct TEstNatureza {
        int IdNatureza = 0;
        short TpOperacao = 0;
        std::string Descricao, DescrAdic, CFOPD, CFOPF, CFOPE;
        int IdNatDevol = 0;
        int IdTaxaICMS = 0;
        std::string Observacao;
        bool Estoque = false, Financeiro = false, Ativa = false;
    };
    struct TPedVenda {
        int IdPedido = 0;
        int IdOperacao = 0;
        int Numero = 0;
        platform::TDateTime Data;
        platform::TDateTime Hora;
    };
    struct TOperacao {
        int IdOperacao = 0;
        int Numero = 0;
        platform::TDateTime Data;
        platform::TDateTime Hora;
        TEstNatureza Natureza;
        TPessoa Emitente;
        TPessoa Pessoa;  // participant
        TPessoa Usuario;
        TEquipamentoPC Equipamento;
        double VlrMercadorias = 0, VlrServicos = 0, VlrFrete = 0, VlrSeguro = 0, VlrOutros = 0, VlrDescAcre = 0,
               VlrOperacao = 0;
        TPedVenda PedidoVenda;
    };

    struct TArquivo {
        std::string Nome;
        std::string Caminho;  // folder
        std::string Versao;
        platform::TDateTime DataHora;
        std::string File64;   // content in Base64
    };
    using TArquivos = std::vector<TArquivo>;

    struct TPermissaoVerif {
        int IdPermVerif = 0;
        int IdPermissao = 0;
        TPessoa Emitente;
        TPessoa Usuario;
        TEquipamentoPC Equipamento;
        platform::TDateTime DataHora;
        TOperacao Operacao;
        int IdOperItem = 0;
    };
    struct TPermissaoConced {
        int IdPermConced = 0;
        int IdPermissao = 0;
        TPessoa Emitente;
        TPessoa Usuario;
        platform::TDateTime DataHora;
        int Adicionada = 0;
        TPessoa Login;
        TEquipamentoPC Equipamento;
        TOperacao Operacao;
        int IdOperItem = 0;
    };

    // The suite's executables, in the order their readers walk them.
    static const std::array<std::string, 6> FExecList;
};

// The name of a service kind ("apiWhatsappGW"), as the log shows it.
std::string ApiToStr(TAux::TApi FApi);

// Append routines: each grows the list by one element at the end and fills it; none
// validates anything.
void ArrayIntegerAdd(std::vector<int>& FArray, int FValue);
void TEnderecosAdd(TAux::TEnderecos& FEnderecos, int FIdEndereco, int FIdPessoa, const TAux::TMunicipio& FMunicipio,
                   const TAux::TPais& FPais, const std::string& FLogradouro, const std::string& FNumero,
                   const std::string& FComplemento, const std::string& FBairro);
// Numero is FoneNumeroTratado of the stored number, NumeroMascara its display form.
void TPesFonesAdd(TAux::TPesFones& FPesFones, int FIdPesFone, int FIdPessoa, const std::string& FNumeroOrigem,
                  const std::string& FDescricao, TAux::TFoneTipo FFoneTipo, const std::string& FCodPais,
                  const std::string& FDDD);
void TPesEmailsAdd(TAux::TPesEmails& FPesEmails, int FIdPesEmail, int FIdPessoa, const std::string& FEndereco,
                   const std::string& FDescricao);
void TArquivosAdd(TAux::TArquivos& FArquivos, const std::string& FNome, const std::string& FCaminho,
                  const std::string& FBase64, const std::string& Versao, platform::TDateTime DataHora);
void TEstoqueAdd(TAux::TEstoque& FEstoque, const TAux::TEstProduto& FProduto);

// ---- Text routines: wrap-and-fill and split ----

// The string list CompletaString hands back: its lines, and the separator that Text()
// puts after each of them.
struct TStringList {
    std::vector<std::string> Strings;
    std::string LineBreak = "\r\n";
    std::string Text() const;
};

// Wraps FText at FLength columns (after the last blank, hyphen or tab that keeps the line
// within the width; never inside a quoted passage; existing CR LF breaks stay; a longer
// word stays whole), then fills each line with FChar up to FLength characters, on the
// right (FRight) or on the left. A blank text counts as "-". FNoLineBreak makes the
// list's separator empty. Never raises.
TStringList CompletaString(const std::string& FText, const std::string& FChar, int FLength, bool FRight,
                           bool FNoLineBreak);

// The fragments of FString between occurrences of FSeparator, at most FMax of them (0: no
// limit; the rest of the text is dropped). A text ending with the separator gives a final
// empty fragment; an empty text or a negative FMax gives none; an empty separator gives the
// whole text.
TAux::TArrayOfString SplitStringAux(const std::string& FSeparator, const std::string& FString, int FMax);

// ---- Text, number, phone and fiscal-key helpers ----

// The digits of a text, in order ("(61) 9876-5432" -> "6198765432").
std::string OnlyNumber(std::string_view AValue);

bool IntToBool(int FInt);                // true only for 1
int BoolToInt(bool FBool);
std::string IntToSimNao(int FInt);       // "Sim" for 1, "Não" for 0, else empty
std::string BoolToSimNao(bool FBool);

// Title case with the particles " da ", " de ", " do ", " das ", " dos ", " e " in
// lower case; accented letters included ("JOÃO DA SILVA" -> "João da Silva").
std::string NomeFormatado(const std::string& FNome);

// The text paired with t (the last match wins); empty when t is not listed.
template <typename T>
std::string EnumeradoToStr(T t, const std::vector<std::string>& AString, const std::vector<T>& AEnumerados) {
    std::string result;
    for (std::size_t i = 0; i < AEnumerados.size() && i < AString.size(); ++i)
        if (AEnumerados[i] == t) result = AString[i];
    return result;
}

// When the fiscal components write optional tags anyway.
enum TForcarGeracaoTag { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };
// "0" to "3" in that order; any other text gives fgtNunca.
TForcarGeracaoTag StrToForcarGeracaoTag(const std::string& FString);

// The phone function's three-digit code ("000" to "011").
std::string FoneFuncaoToString(TAux::TFoneFuncao FFoneFuncao);
// The digits of FNumero; for WhatsApp (more than 7 digits) country + area code + the
// 8-digit subscriber number: 8 digits get FDDD and FCodPais, 10 digits FCodPais, 11
// digits with the mobile 9 after the area code lose it and get FCodPais, 13 digits with
// that 9 lose it.
std::string FoneNumeroTratado(const std::string& FNumero, TAux::TFoneTipo FFoneTipo, const std::string& FCodPais,
                              const std::string& FDDD);
// The display form: the number as it is, for every type.
std::string FoneNumeroMascara(const std::string& FNumero, TAux::TFoneTipo FFoneTipo);

// Whether a column holds money: an exact numeric of two places, the type of every amount
// in the suite's databases (NUMERIC(15,2), NUMERIC(18,2)). Quantities, weights, rates
// and unit prices carry three or four places and are plain numbers.
inline constexpr int kCasasMoeda = 2;
inline bool CampoMonetario(bool FExato, int FCasas) { return FExato && FCasas == kCasasMoeda; }

// The amount in reais and centavos in Portuguese words ("Dois Reais, e Cinqüenta
// Centavos"); empty for 0 and outside 0 to 999999.99.
std::string Extenso(double Valor);
// Today's weekday, or FData's: "Domingo" ... "Sábado".
std::string DiaSemanaExtenso();
std::string DiaSemanaExtenso(platform::TDateTime FData);
// The text without its first CR LF.
std::string JsonTratado(const std::string& FJson);
// The text with the values of secrets replaced by "***", for the log and the HTTP
// journal: every registered secret wherever it stands, and the values of JSON members
// (a list's values one by one) and of address or form pairs (name=value) whose name
// holds "token", "senha", "password", "passwd", "secret", "apikey" or "privatekey", or is
// "key", "pwd", "pass", "chave" or "authorization" (letter case, "_" and "-" ignored).
std::string MascaraSegredos(std::string_view FTexto);
// Registers one of the program's own secrets (a password, key or token read from its
// settings or its database) and returns it: from now on the log and MascaraSegredos mask
// it wherever it appears, however it is spelt: each of its characters in either letter
// case, an accented letter composed or decomposed (a base letter and its combining mark),
// each of these as it is or JSON-escaped (\uXXXX in either case, \" \\ \/ \b \f \n \r \t),
// percent-encoded (either case, "+" for a blank) or, for an apostrophe, doubled, and these
// in turn up to three deep (a JSON text escaped twice, then quoted into SQL). A value that
// ends with its first six characters or more (cut short by a peer, or by a parser quoting
// what it read) shows none of them: the text ends there, or goes on with no letter or
// digit. A value shorter than kTamanhoMinimoSegredo is not registered: masking it would
// blank out ordinary words and numbers of every line.
inline constexpr std::size_t kTamanhoMinimoSegredo = 4;
std::string RegistraSegredo(std::string FValor);
// FTexto with every writing of a registered secret replaced by "***"; nullopt when none
// occurs.
std::optional<std::string> MascaraSegredosRegistrados(std::string_view FTexto);
// The same for the part of a long text that is kept (a log line's cut value): the
// writings that start before FLimite are masked, and the masked text runs up to FLimite,
// or further to the end of such a writing. Nothing past that is read beyond what telling
// such a writing needs.
std::string MascaraSegredosRegistradosAte(std::string_view FTexto, std::size_t FLimite);
// The file's content in Base64 on one line; raises when the file cannot be read, is no
// regular file (a device, a pipe, a folder) or holds more than FTamanhoMaximo bytes.
std::string FileToBase64(const std::string& FFilePath, std::size_t FTamanhoMaximo);

// The suite's byte cipher: each character's low byte, XORed with the key's (when
// there is a key), as two lower-case hexadecimal digits.
std::string CriptografaByte(const std::string& FChave, const std::string& FTexto);
// Its inverse; a pair that is not hexadecimal counts as a blank.
std::string DescriptografaByte(const std::string& FChave, const std::string& FTexto);

// Extracts every entry into FPathDestino (empty: the zip's own folder). An entry that
// would land outside it (absolute, with a drive, or with a ".." step), or two file
// entries that name one file, refuse the whole archive before anything is written; an
// extraction that fails later takes back the files and folders it wrote. This form
// reports any failure as false and keeps the zip file.
bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool FAutoDelete);
// This form lists the entries into FFiles (archive order), extracts them and reports
// whether the first entry exists as a file afterwards; then, when FAutoDelete is set,
// the zip file is deleted. Failures (also an archive without entries) raise.
bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool FAutoDelete,
               std::vector<std::string>& FFiles);
// What an extraction may do at its target, for archives whose content decides what is
// written where it matters (a restore): with SemSobrescrever an entry whose file exists
// already refuses the archive before anything is written; with LimitaTamanho the sum of
// the entries' declared sizes must fit in the target's free space (a sum past 64 bits
// refuses the archive), and an entry that inflates past its declared size, or the bytes
// written past that free space, fail the extraction. Every file has the mode of Acesso
// from the moment it exists and takes its name only once whole (a backup's data: the
// owner and the group only, and so are the folders made for it, platform::kFolderMode
// whatever the umask). Extraidos (when given) gets the files written, in archive order,
// and PastasCriadas the folders the extraction created, parents first: what a caller
// that refuses the result takes back.
struct TOpcoesExtracao {
    bool SemSobrescrever = false;
    bool LimitaTamanho = false;
    platform::FileAccess Acesso = platform::FileAccess::Everyone;
    std::vector<std::string>* Extraidos = nullptr;
    std::vector<std::string>* PastasCriadas = nullptr;
};
bool ExtraiZip(const std::string& FArquivoZip, const std::string& FPathDestino, bool FAutoDelete,
               std::vector<std::string>& FFiles, const TOpcoesExtracao& FOpcoes);

// Whether the archive reads as a whole zip: its central directory reads, agrees with the
// entries' local headers and names at least one entry, and every entry reads through to
// its end, no further than the size it declares, and matches its CRC. False with the
// cause in FErro. FEntradas, when given, gets each entry's name with the bytes it read.
bool ZipLegivel(const std::string& FArquivoZip, std::string& FErro,
                std::map<std::string, std::uint64_t>* FEntradas = nullptr);

std::string NameOnly(const std::string& FFileName);  // the path without its extension
std::string IPv4Maquina();                           // first IPv4 that is not loopback
// A trailing delimiter added when missing; an empty path stays empty.
std::string WithDelim(const std::string& FPath);
// A name (a company's, as stored) as one folder name that stays inside its parent: the
// characters no folder name may hold ("/", "\", ":", "*", "?", double quote, "<", ">",
// "|" and control characters) become "_", and blanks and dots at both ends go, as
// Windows drops them ("LOJA S/A" -> "LOJA S_A", "../x" -> "_x"). Empty when nothing is
// left (an empty or dots-only name): the caller refuses it.
std::string NomePasta(const std::string& FNome);
int OccurrencesOfChar(const std::string& S, char C);

// The document model of a 44-digit access key (55 NF-e, 65 NFC-e, 57 CT-e ...); 0 when
// the model field is not numeric.
int DFeTipoFromChave(const std::string& FChave);
// Membership of a tax-authority status code in the processed, authorised, cancelled and
// voided sets.
bool DFeSituacaoProcessado(int FIdSituacao);
bool DFeSituacaoAutorizado(int FIdSituacao);
bool DFeSituacaoCancelado(int FIdSituacao);
bool DFeSituacaoInutilizado(int FIdSituacao);
