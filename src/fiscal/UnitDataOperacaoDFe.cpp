// The download of the fiscal documents addressed to the company from the tax
// authority's distribution service: the request, the daily command, the one-off keyed
// request, the item handlers and the checks around the downloads folder.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fiscal/CertificadoFiscal.h"
#include "fiscal/Pastas.h"
#include "fiscal/UnitDataOperacao.h"
#include "foundation/uAuxVCL.h"
#include "platform/AppendFile.h"
#include "platform/Encoding.h"
#include "platform/FileIO.h"
#include "platform/MessagePump.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using fiscal::TDocZipDFe;

// Config.ini, section DFE: the service's address per environment.
constexpr const char* kSecaoDFe = "DFE";
constexpr const char* kUrlProducao = "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
constexpr const char* kUrlHomologacao = "https://hom1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";

// After an answer without new documents (137, or ultNSU = maxNSU) the service must be
// left alone for an hour; asking earlier earns the refusal 656 "Consumo Indevido", after
// which it must be left alone for an hour as well.
constexpr int kDescansoServicoSegundos = 3600;
constexpr int kConsumoIndevido = 656;
// LogDFe.txt is set aside (LogDFe.old.txt) when it grows past this size.
constexpr std::uintmax_t kMaxLogDFeBytes = 64 * 1024 * 1024;
// The items kept as received, because they could not be stored, take at most this much
// disk: past it an item is not kept, and its page is asked for again.
constexpr std::uintmax_t kMaxItensGuardadosBytes = 256 * 1024 * 1024;
constexpr int kTimeOutConsultaChaveMs = 32000;

// An item whose content the tables cannot take: logged and kept as received, the page
// goes on.
class ItemRecusado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A query on work query 1 whose values from outside are bound, not inlined; whether it
// is open.
bool ConsultaVinculada(TDataAux& FAux, const std::string& FSQL, const TParametrosSQL& FParametros) {
    // ConsultaAux is given the statement without running it; the values are bound only after the
    // checks below, so nothing from outside is ever spliced into FSQL.
    FAux.ConsultaAux(FSQL, false);
    // Tag 1, or a statement on qryAux other than FSQL, means ConsultaAux did not take this
    // statement, so nothing is bound or opened and the caller gets false.
    if (FAux.qryAux.Tag == 1 || FAux.qryAux.SQL() != FSQL) return false;
    try {
        VinculaParametros(FAux.qryAux, FParametros);
        FAux.qryAux.Open();
    } catch (const std::exception& e) {
        // A failure while binding or opening is logged, not raised; the result is read from
        // Active() below, so a query that failed to open reports false.
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    // Callers test this result before reading qryAux; on false the query's rows belong to nothing
    // they asked for.
    return FAux.qryAux.Active();
}

// A client dataset loaded by a statement with bound values; whether it is open.
bool AbreVinculado(db::ClientDataSet& FClient, db::SQLQuery& FQuery, const std::string& FSQL,
                   const TParametrosSQL& FParametros) {
    // Same sequence as ConsultaVinculada, but the statement goes into FQuery and the rows are read
    // through FClient, so the dataset can be edited and applied back.
    Consulta(FClient, FQuery, FSQL, false);
    if (FClient.Tag == 1 || FQuery.SQL() != FSQL) return false;  // refused, and logged why
    try {
        VinculaParametros(FQuery, FParametros);
        FClient.Open();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    return FClient.Active();
}

// Counts characters, not bytes, on the assumption that the text is UTF-8: a byte of the form
// 10xxxxxx continues a character and is not counted. "São" is 4 bytes (the ã takes two) but counts
// as 3.
std::size_t Caracteres(std::string_view FTexto) {
    // Masking with 0xC0 keeps the top two bits; only continuation bytes have exactly 10 there.
    const auto inicioDeCaractere = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    return static_cast<std::size_t>(std::count_if(FTexto.begin(), FTexto.end(), inicioDeCaractere));
}

// Values from the item go into the row only when the column can hold them: a value cut
// or refused by the database would either lose data or hold the page back for good.
void GravaTexto(db::DataSet& FDataSet, const char* FCampo, const std::string& FValor) {
    // FieldByName raises for an unknown column; that is a std::exception, so RegistraItem logs it
    // as a failure, not as a refused item.
    db::Field& campo = FDataSet.FieldByName(FCampo);
    // A size of 0 (a column with no declared text length) skips the check. Example: with a
    // 60-character EMIT_NOME column, a 61-character name raises ItemRecusado; the whole item is
    // then kept as received and the row is not written.
    if (campo.Size() > 0 && Caracteres(FValor) > static_cast<std::size_t>(campo.Size()))
        throw ItemRecusado(std::string(FCampo) + " com mais de " + std::to_string(campo.Size()) + " caracteres: \"" +
                           fiscal::Visivel(FValor) + "\"");
    // Reached only when the value fits, so the database never has to truncate or refuse it.
    campo.SetAsString(FValor);
}

void GravaData(db::DataSet& FDataSet, const char* FCampo, platform::TDateTime FValor) {
    db::Field& campo = FDataSet.FieldByName(FCampo);
    // A zero date from the item (a missing value) is stored as NULL rather than as the date that
    // zero stands for.
    if (FValor.value == 0)
        campo.Clear();
    else
        campo.SetAsDateTime(FValor);
}

// A number within a text (the access key's series and number, the body code).
int Numero(const std::string& FTexto, const char* FNome) {
    int numero = 0;
    // from_chars accepts a leading minus and no surrounding spaces, so "-12" gives -12 while " 12"
    // or "12a" are refused by the checks on the next line.
    const auto [fim, erro] = std::from_chars(FTexto.data(), FTexto.data() + FTexto.size(), numero);
    // The empty test comes first in meaning: from_chars on an empty range reports an error anyway,
    // but the explicit test keeps the message for that case. The end check refuses trailing
    // characters, so "001x" is not taken as 1.
    if (FTexto.empty() || erro != std::errc() || fim != FTexto.data() + FTexto.size())
        throw ItemRecusado("\"" + fiscal::Visivel(FTexto) + "\" não é um número válido (" + FNome + ")");
    return numero;
}

// Used before any substring is cut from a key, so the fixed positions that RegistraManifesto reads
// apply only to keys ChaveAcessoValida accepts.
void ExigeChave(const std::string& FChave) {
    if (!fiscal::ChaveAcessoValida(FChave))
        throw ItemRecusado("Chave de acesso inválida: \"" + fiscal::Visivel(FChave) + "\"");
}

// The NSU of an answer as a number: 0 when it is not one.
std::int64_t NSUOuZero(const std::string& FNSU) { return std::max<std::int64_t>(fiscal::NumeroNSU(FNSU), 0); }

// The names are in the enum's order, so the cast indexes them directly: tdidfeConsultaChave is the
// fourth.
std::string TipoConsultaToStr(TAux::TDistrDFeTipo FTipo) {
    static const char* const nomes[] = {"tdidfeConsulta", "tdidfeConsultaUltNSU", "tdidfeConsultaNSU",
                                        "tdidfeConsultaChave"};
    return nomes[static_cast<int>(FTipo)];
}

// Each environment has its own key in section DFE; production is chosen only for taProducao, and
// every other environment uses the homologation address.
std::string EnderecoDistribuicao(TTipoAmbiente FAmbiente) {
    const bool producao = FAmbiente == taProducao;
    const char* chave = producao ? "UrlDistribuicaoProducao" : "UrlDistribuicaoHomologacao";
    const char* padrao = producao ? kUrlProducao : kUrlHomologacao;
    // The stored value is trimmed, so a key holding only spaces counts as missing.
    const std::string valor(platform::Trim(ParametroIni(kSecaoDFe, chave, padrao, true)));
    // A missing or blank key falls back to the built-in address for the environment.
    return valor.empty() ? padrao : valor;
}

// One record of Log/LogDFe.txt per item that carries XML.
void GravaLogDFe(const TDocZipDFe& FItem) {
    // An answer that cannot have its folder created writes no log record; the item itself is not
    // affected.
    const std::string pasta = PastaExec() + "Log/";
    if (!fiscal::CriaPasta(pasta)) return;
    const std::string arquivo = pasta + "LogDFe.txt";
    std::error_code erro;
    // file_size reports an error value when the file is missing, so the error check is needed to
    // keep a missing log from looking huge. The rename replaces any earlier LogDFe.old.txt, so at
    // most two files of about 64 MiB each are kept.
    if (fs::file_size(arquivo, erro) > kMaxLogDFeBytes && !erro) fs::rename(arquivo, pasta + "LogDFe.old.txt", erro);
    // Passing the text's own size as the limit keeps each field whole while still making it
    // printable.
    const auto linha = [](const std::string& texto) { return fiscal::Visivel(texto, texto.size()) + "\r\n"; };
    // Each record holds the schema, the NSU, the key fields of the three item kinds (empty where
    // the item is of another kind), and then the XML as received, separated from the next record
    // by blank lines.
    const std::string registro = linha(FItem.schemaTexto) + linha("NSU: " + FItem.NSU) +
                                 linha("resDFe.chDFe: " + FItem.resDFe.chNFe) +
                                 linha("resEvento.chDFe: " + FItem.resEvento.chNFe) +
                                 linha("procEvento.Id: " + FItem.procEvento.Id) +
                                 linha("procEvento.chDFe: " + FItem.procEvento.chDFe) + "XML: " + FItem.XML +
                                 "\r\n\r\n\r\n";
    // The record is converted from UTF-8 to Windows-1252 before it is appended; a failed append is
    // only logged.
    if (!platform::AppendToFile(arquivo, platform::Utf8ToCp1252(registro)))
        AdicionaLog("=Não foi possível gravar o registro em " + arquivo + ";");
}

// Where an item that could not be stored is kept as it came, one file per NSU.
std::string PastaItensGuardados() { return PastaExecArquivos() + "DFeNaoGravados/"; }

// What the folder of kept items holds: its bytes, and the file that already holds
// FConteudo under whatever name (empty when none). Only files of FConteudo's size are
// read, so a folder near its limit is not read whole for every item. Raises when the
// folder cannot be listed.
struct TItensGuardados {
    std::uintmax_t bytes = 0;
    std::string mesmoConteudo;
};

// Sums every readable file's size to test the folder against kMaxItensGuardadosBytes, and looks
// for an earlier copy of the same bytes so that an item received again is not stored twice.
TItensGuardados ItensGuardados(const std::string& FPasta, const std::string& FConteudo) {
    TItensGuardados guardados;
    std::error_code erro;
    // One error_code serves both the listing and the file sizes, so a size error must be cleared
    // or the loop would stop and be reported as a listing failure.
    for (fs::directory_iterator it(FPasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        // A file whose size cannot be read is neither counted nor compared.
        const std::uintmax_t tamanho = it->file_size(erro);
        if (erro) {
            erro.clear();
            continue;
        }
        guardados.bytes += tamanho;
        // A file is read only when its size equals the content's and no match has been found yet.
        // Example: for a 3,000-byte item, a 2,999-byte file is only added to the total.
        if (tamanho != FConteudo.size() || !guardados.mesmoConteudo.empty()) continue;
        try {
            // Reads exactly the listed size; a file that changed size since the listing will not
            // compare equal.
            if (platform::ReadWholeFile(it->path().string(), tamanho) == FConteudo)
                guardados.mesmoConteudo = it->path().string();
        } catch (const std::runtime_error&) {
            // Unreadable: not taken for this item, which is then kept beside it.
        }
    }
    // A folder that cannot be listed would pass for one with room and without the item.
    if (erro) throw std::runtime_error("Não foi possível ler a pasta " + FPasta + " (" + erro.message() + ")");
    return guardados;
}

// Keeps the item FIndice of the answer as it came; whether it was kept (the cause logged
// otherwise). An item kept before, by the same bytes, is kept already.
bool GuardaItemDFe(const TDocZipDFe& FItem, std::size_t FIndice) {
    // The folder sits under PastaExecArquivos, away from the downloads folder that
    // SalvaDocumentosBaixados fills.
    const std::string pasta = PastaItensGuardados();
    // NumeroNSU gives a negative value for an NSU that is not a number; such an item gets a name
    // from the current time and its index in the answer, which is unique within one answer.
    const std::int64_t nsu = fiscal::NumeroNSU(FItem.NSU);
    // A number names the file: nothing from the peer goes into a path.
    const std::string nome =
        pasta + (nsu >= 0 ? fiscal::TextoNSU(nsu)
                          : "NSU-invalido-" + platform::FormatDateTime("yyyyMMddhhnnsszzz", platform::Now()) + "-" +
                                std::to_string(FIndice));
    // The stored content is the item as the service sent it, as rebuilt by DocZipComoRecebido, so
    // it can be loaded again later.
    const std::string conteudo = fiscal::DocZipComoRecebido(FItem);
    std::string arquivo;
    try {
        // A folder that cannot be created means the item is not kept; the caller then treats the
        // page as not stored.
        if (!fiscal::CriaPasta(pasta)) return false;
        // Any listing error raises here and is caught below, so an unreadable folder counts as not
        // kept.
        const TItensGuardados guardados = ItensGuardados(pasta, conteudo);
        if (!guardados.mesmoConteudo.empty()) {
            arquivo = guardados.mesmoConteudo;
        } else if (guardados.bytes + conteudo.size() > kMaxItensGuardadosBytes) {
            AdicionaLog("=Pasta " + pasta + " com mais de " + std::to_string(kMaxItensGuardadosBytes) +
                        " bytes: item de NSU " + fiscal::Visivel(FItem.NSU, 32) + " não guardado;");
            return false;
        } else {
            // Two items may carry one NSU (a service that repeats one): each is kept, the
            // later beside the earlier.
            arquivo = platform::WriteNewFile(nome, ".xml", conteudo, platform::FileAccess::OwnerAndGroup);
        }
    } catch (const std::exception& e) {
        // Any failure to write counts as not kept; RegistraItensDFe then turns the item into a
        // failed page.
        AdicionaLog(LinhaErro("=Erro: ", e));
        return false;
    }
    // Also logged when an identical earlier copy is reused; arquivo then names that copy.
    AdicionaLog("=Item não gravado, guardado como recebido = " + arquivo + ";");
    return true;
}

} // namespace

// ---- The request ----

std::string TDataOperacao::PastaDownloadDFe(platform::TDateTime FData) const {
    // The downloads folder is split by the document's issue date according to three independent
    // flags.
    const auto& arquivos = NFe.Configuracoes.Arquivos;
    std::string pasta = WithDelim(arquivos.DownloadDFe.PathDownload);
    // With year and month both set, a document issued in March goes to <base>/<yyyy>/03/; with
    // only the month set the folder is <base>/<yyyy>03/, so the year is never lost.
    if (arquivos.SepararPorAno) pasta += platform::FormatDateTime("yyyy", FData) + "/";
    if (arquivos.SepararPorMes)
        pasta += platform::FormatDateTime(arquivos.SepararPorAno ? "MM" : "yyyyMM", FData) + "/";
    // The day folder is appended beneath whatever year and month folders the other flags produced.
    if (arquivos.SepararPorDia) pasta += platform::FormatDateTime("dd", FData) + "/";
    return pasta;
}

// Writes each full NFe of the current answer to the downloads folder; the keyed command later
// looks for the file at this same path.
void TDataOperacao::SalvaDocumentosBaixados() {
    // Nothing is written unless saving is enabled and a download path is configured.
    if (!NFe.Configuracoes.Arquivos.Salvar || NFe.Configuracoes.Arquivos.DownloadDFe.PathDownload.empty()) return;
    for (const TDocZipDFe& item : RetornoDistribuicaoDFe.docZip) {
        // Only complete NFe processes that parsed without error and carry a valid key are saved:
        // the key becomes the file name, so an invalid key never reaches a path.
        if (item.schema != fiscal::schprocNFe || !item.erro.empty() || !fiscal::ChaveAcessoValida(item.resDFe.chNFe))
            continue;
        // The folder comes from the issue date, so PastaDownloadDFe must give the same path here
        // and in the keyed command for that command to find the file.
        const std::string pasta = PastaDownloadDFe(item.resDFe.dhEmi);
        try {
            if (fiscal::CriaPasta(pasta))
                platform::WriteWholeFile(pasta + item.resDFe.chNFe + "-nfe.xml", item.XML,
                                         platform::FileAccess::OwnerAndGroup);
        } catch (const std::exception& e) {
            // A failed write is logged and the next item is tried; the request as a whole still
            // succeeds.
            AdicionaLog(LinhaErro("=Erro: ", e));
        }
    }
}

// Exactly one of FchNFe, FNSU or FultNSU selects the request: the key wins over an NSU, and a
// specific NSU wins over the last NSU.
bool TDataOperacao::DistribuicaoDFe(int FcUFAutor, const std::string& FCNPJCPF, const std::string& FultNSU,
                                    const std::string& FNSU, const std::string& FchNFe) {
    // A request that raises leaves no earlier answer behind to be taken for its own.
    RetornoDistribuicaoDFe = {};
    // Ambiente selects both the message's environment and the address; TimeOut bounds the request.
    const auto& ws = NFe.Configuracoes.WebServices;
    // Example: a call with FultNSU "000000000000500" and empty FNSU and FchNFe asks for documents
    // after NSU 500.
    const TAux::TDistrDFeTipo tipo = !FchNFe.empty() ? TAux::tdidfeConsultaChave
                                     : !FNSU.empty() ? TAux::tdidfeConsultaNSU
                                                     : TAux::tdidfeConsultaUltNSU;
    const std::string valor = !FchNFe.empty() ? FchNFe : !FNSU.empty() ? FNSU : FultNSU;
    // The message carries the author's state code and CNPJ/CPF with the chosen kind of query and
    // its value; EnvelopeDistribuicao then wraps it in the SOAP envelope sent as the body.
    const std::string mensagem = fiscal::MontaDistDFeInt(ws.Ambiente, FcUFAutor, FCNPJCPF, tipo, valor);

    platform::HttpRequest requisicao;
    requisicao.method = "POST";
    requisicao.url = EnderecoDistribuicao(ws.Ambiente);
    // SOAP 1.2 carries the action inside the Content-Type rather than in a separate header.
    requisicao.headers = {{"Content-Type", std::string("application/soap+xml; charset=utf-8; action=\"") +
                                               fiscal::kAcaoDistribuicao + "\""}};
    requisicao.body = fiscal::EnvelopeDistribuicao(mensagem);
    // The component's time-out bounds each step (connecting, each wait for data), not the
    // whole answer; an answer the reader would refuse is not read at all.
    if (ws.TimeOut > 0) requisicao.connectTimeoutMs = requisicao.idleTimeoutMs = ws.TimeOut;
    // A body larger than the XML reader's limit is refused while it is being received, not after.
    requisicao.maxResponseBytes = fiscal::kMaxXmlBytes;
    AdicionaLog("-Web service = " + requisicao.url + ";");
    // When the request cannot be prepared nothing is sent, and the answer stays the empty one set
    // above.
    if (!PreparaRequisicaoNFe(requisicao)) return false;

    // A transport failure raises from SendHttp; callers catch it, and RetornoDistribuicaoDFe is
    // still the empty answer.
    const platform::HttpResponse resposta = platform::SendHttp(requisicao);
    // Only status 200 is parsed. SOAP faults and other statuses raise with the reason made
    // printable.
    if (resposta.status != 200)
        throw std::runtime_error("Resposta HTTP " + std::to_string(resposta.status) + " " +
                                 fiscal::Visivel(resposta.reason) + " do serviço de distribuição");
    // The parsed answer replaces the member before the documents are saved, because
    // SalvaDocumentosBaixados reads it from there.
    RetornoDistribuicaoDFe = fiscal::LeRespostaDistribuicao(resposta.body);
    SalvaDocumentosBaixados();
    return true;
}

// ---- Item handlers ----

TDataOperacao::TRegistroItem TDataOperacao::RegistraManifesto(const TDocZipDFe& FItem, int FIdEmitente,
                                                              bool FArquiva) {
    // Writes one NFCOMPRA_MANIFESTO row per access key from the item's NFe summary, updating the
    // row when the key is seen again; with FArquiva it also archives the XML and marks the row.
    const fiscal::ResumoNFe& res = FItem.resDFe;
    ExigeChave(res.chNFe);
    // Series is key characters 22 to 24 and number is 25 to 33 (zero-based). A series "001" is
    // stored as "1" and a number "000012345" as 12345, since both pass through Numero.
    const std::string serie = std::to_string(Numero(res.chNFe.substr(22, 3), "série"));
    const int numero = Numero(res.chNFe.substr(25, 9), "número");
    // The key is the one bound value shared by the lookups and the final UPDATE.
    const TParametrosSQL chave{{"NF_CHAVE", db::Variant(res.chNFe)}};

    // A statement that cannot be opened is a storage failure, not a refusal, so the page will be
    // asked for again.
    if (!AbreVinculado(cdsMDe, qryMDe, "SELECT * FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = :NF_CHAVE; ", chave))
        return TRegistroItem::FalhaGravacao;
    // A key not yet stored gets a new row with -1 in ID_NFCMANIFESTO; a stored one is edited in
    // place, so reading the same document again does not duplicate it.
    if (cdsMDe.IsEmpty()) {
        cdsMDe.Append();
        cdsMDe.FieldByName("ID_NFCMANIFESTO").SetAsInteger(-1);
    } else {
        cdsMDe.Edit();
    }
    // Any exception while filling the row, including ItemRecusado, cancels the pending edit and
    // closes the dataset before rethrowing, so the next item opens cdsMDe afresh.
    try {
        cdsMDe.FieldByName("ID_EMITENTE").SetAsInteger(FIdEmitente);
        // Links the row to the purchase invoice with this key when one exists; otherwise
        // ID_NFCOMPRA is left as it was.
        if (ConsultaVinculada(*FDataBase,
                              "SELECT ID_NFCOMPRA FROM NFCOMPRA WHERE (CHAR_LENGTH(NF_CHAVE)=44) AND (NF_CHAVE = "
                              ":NF_CHAVE); ",
                              chave) &&
            !FDataBase->qryAux.IsEmpty())
            cdsMDe.FieldByName("ID_NFCOMPRA").SetAsInteger(FDataBase->qryAux.Fields(0).AsInteger());
        GravaTexto(cdsMDe, "NF_CHAVE", res.chNFe);
        GravaTexto(cdsMDe, "NF_SERIE", serie);
        cdsMDe.FieldByName("NF_NUMERO").SetAsInteger(numero);
        cdsMDe.FieldByName("NF_TIPO").SetAsInteger(res.tpNF);
        GravaTexto(cdsMDe, "NF_NSU", FItem.NSU);
        GravaTexto(cdsMDe, "EMIT_NOME", res.xNome);
        GravaTexto(cdsMDe, "EMIT_CNPJ", res.CNPJCPF);
        GravaTexto(cdsMDe, "EMIT_IEST", res.IE);
        // Issue date and time go to separate columns; a zero dhEmi clears both rather than storing
        // the date that zero stands for.
        GravaData(cdsMDe, "DT_EMISSAO", platform::DateOf(res.dhEmi));
        if (res.dhEmi.value == 0)
            cdsMDe.FieldByName("HR_EMISSAO").Clear();
        else
            cdsMDe.FieldByName("HR_EMISSAO").SetAsDateTime(platform::TimeOf(res.dhEmi));
        cdsMDe.FieldByName("VL_TOTAL").SetAsFloat(res.vNF);
        // Only the first character of the situation code is stored; an empty code stores an empty
        // text.
        GravaTexto(cdsMDe, "TP_SITUACAO", res.cSitNFe.substr(0, 1));
        GravaData(cdsMDe, "DH_INCLUSAO", res.dhRecbto);
        cdsMDe.Post();
    } catch (...) {
        cdsMDe.Cancel();
        cdsMDe.Close();
        throw;
    }
    // Cleared so that the log line below shows only this apply's reconcile message.
    FReconcile.clear();
    // The dataset is closed whether or not the apply succeeded, so a failed row does not stay
    // pending for the next item.
    const bool gravado = AplicaAtualizacoes(cdsMDe);
    cdsMDe.Close();
    if (!gravado) {
        AdicionaLog("=Erro: Manifesto da chave " + res.chNFe + " não gravado: " + FReconcile + ";");
        return TRegistroItem::FalhaGravacao;
    }
    // The summary handler stops here; only the process handler archives the XML.
    if (!FArquiva) return TRegistroItem::Gravado;

    // StringToXML turns the item's XML into a file and returns its name; an empty name or a
    // missing file is treated like a failed archive.
    const std::string arquivo = StringToXML(FItem.XML);
    if (arquivo.empty() || !fiscal::ArquivoExiste(arquivo) || !ArquivaXML(res.chNFe, arquivo, true)) {
        AdicionaLog("=Não foi possível arquivar o XML da chave " + res.chNFe + ";");
        return TRegistroItem::FalhaGravacao;
    }
    // The XML flag is set only after archiving succeeds, so a row with XML = 1 has its file
    // archived.
    if (!FDataBase->ExecutaAuxVinculado("UPDATE NFCOMPRA_MANIFESTO SET XML = 1 WHERE NF_CHAVE = :NF_CHAVE; ", chave))
        return TRegistroItem::FalhaGravacao;
    return TRegistroItem::Gravado;
}

// Writes one NFCOMPRA_MANIFESTO_EVENTO row per key, event type and sequence from the item's event
// summary or full event, linked to the manifesto row of the same key when one exists.
TDataOperacao::TRegistroItem TDataOperacao::RegistraEvento(const TDocZipDFe& FItem) {
    const fiscal::ResumoEvento& evento = FItem.resEvento;
    ExigeChave(evento.chNFe);
    // The type must be six characters that Numero reads as non-negative: "-12345" is six
    // characters, but it reads as a negative number and is refused.
    if (evento.tpEvento.size() != 6 || Numero(evento.tpEvento, "tipo do evento") < 0)
        throw ItemRecusado("Tipo de evento inválido: \"" + fiscal::Visivel(evento.tpEvento) + "\"");
    // Sequences outside 1 to 999 are refused before any statement is opened.
    if (evento.nSeqEvento < 1 || evento.nSeqEvento > 999)
        throw ItemRecusado("Sequência de evento inválida: " + std::to_string(evento.nSeqEvento));
    // The body code is normalised through Numero, so "091" is stored as "91".
    const std::string orgao = std::to_string(Numero(evento.cOrgao, "órgão"));

    // One row per key, event type and sequence: the summary and the full event of the
    // same event, and the same event read again, update it.
    if (!AbreVinculado(cdsMDeEvento, qryMDeEvento,
                       "SELECT * FROM NFCOMPRA_MANIFESTO_EVENTO WHERE NF_CHAVE = :NF_CHAVE AND TP_EVENTO = "
                       ":TP_EVENTO AND NR_SEQUENCIA = :NR_SEQUENCIA; ",
                       {{"NF_CHAVE", db::Variant(evento.chNFe)},
                        {"TP_EVENTO", db::Variant(evento.tpEvento)},
                        {"NR_SEQUENCIA", db::Variant(static_cast<long long>(evento.nSeqEvento))}}))
        return TRegistroItem::FalhaGravacao;
    // New rows get -1 in ID_NFCMANIFESTOEVENTO; an existing row for the same key, type and
    // sequence is edited.
    if (cdsMDeEvento.IsEmpty()) {
        cdsMDeEvento.Append();
        cdsMDeEvento.FieldByName("ID_NFCMANIFESTOEVENTO").SetAsInteger(-1);
    } else {
        cdsMDeEvento.Edit();
    }
    // As in RegistraManifesto, a failure while filling cancels and closes the dataset before the
    // exception reaches RegistraItem.
    try {
        GravaTexto(cdsMDeEvento, "CNPJCPF", evento.CNPJCPF);
        GravaTexto(cdsMDeEvento, "CD_ORGAO", orgao);
        GravaTexto(cdsMDeEvento, "NF_CHAVE", evento.chNFe);
        GravaData(cdsMDeEvento, "DH_EVENTO", evento.dhEvento);
        GravaTexto(cdsMDeEvento, "TP_EVENTO", evento.tpEvento);
        GravaTexto(cdsMDeEvento, "DS_EVENTO", evento.xEvento);
        cdsMDeEvento.FieldByName("NR_SEQUENCIA").SetAsInteger(evento.nSeqEvento);
        GravaData(cdsMDeEvento, "DH_REGISTRO", evento.dhRecbto);
        GravaTexto(cdsMDeEvento, "EVENTO_PROTOCOLO", evento.nProt);
        // The XML is stored without the length check GravaTexto applies to the other columns.
        cdsMDeEvento.FieldByName("EVENTO_XML").SetAsString(FItem.XML);
        // The manifesto for the key may not exist yet, since an event can arrive before its NFe;
        // the link is then left unset.
        if (ConsultaVinculada(*FDataBase, "SELECT ID_NFCMANIFESTO FROM NFCOMPRA_MANIFESTO WHERE NF_CHAVE = :NF_CHAVE; ",
                              {{"NF_CHAVE", db::Variant(evento.chNFe)}}) &&
            !FDataBase->qryAux.IsEmpty())
            cdsMDeEvento.FieldByName("ID_NFCMANIFESTO").SetAsInteger(FDataBase->qryAux.Fields(0).AsInteger());
        cdsMDeEvento.Post();
    } catch (...) {
        cdsMDeEvento.Cancel();
        cdsMDeEvento.Close();
        throw;
    }
    // Cleared so that the message logged on failure comes only from this apply.
    FReconcile.clear();
    const bool gravado = AplicaAtualizacoes(cdsMDeEvento);
    cdsMDeEvento.Close();
    if (gravado) return TRegistroItem::Gravado;
    AdicionaLog("=Erro: Evento da chave " + evento.chNFe + " não gravado: " + FReconcile + ";");
    return TRegistroItem::FalhaGravacao;
}

namespace {

// A handler's frame: entry lines, the work, "=Erro: " for what goes wrong, the exit line.
template <typename TTrabalho>
TDataOperacao::TRegistroItem RegistraItem(std::string_view FEntrada, std::string_view FSaida, int FItem,
                                          TTrabalho&& FTrabalho) {
    // Each handler logs its entry name and the item index before the work and its exit text
    // afterwards, whatever the outcome.
    AdicionaLog(std::string(FEntrada) + ":");
    AdicionaLog("-Item = " + std::to_string(FItem) + ";");
    // Starts as a failure, so a std::exception leaves FalhaGravacao and the page is asked for
    // again.
    auto resultado = TDataOperacao::TRegistroItem::FalhaGravacao;
    try {
        resultado = FTrabalho();
    } catch (const ItemRecusado& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = TDataOperacao::TRegistroItem::Recusado;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog(FSaida);
    return resultado;
}

} // namespace

TDataOperacao::TRegistroItem TDataOperacao::DFeDistribuicaoRegistraResumoNFe(int FItem) {
    return RegistraItem("DFeDistribuicaoRegistraResumoNFe", "DFeDistribuicaoRegistraResumoNFe;", FItem, [&] {
        // at() raises for an index outside the answer, and that counts as a failure. The summary
        // is stored under the company's own identifier.
        return RegistraManifesto(RetornoDistribuicaoDFe.docZip.at(FItem), FDataBase->Empresa().Identificador, false);
    });
}

// The full NFe is stored with 1 as FIdEmitente and is archived as well (FArquiva true).
TDataOperacao::TRegistroItem TDataOperacao::DFeDistribuicaoRegistraProcessoNFe(int FItem) {
    return RegistraItem("DFeDistribuicaoRegistraProcessoNFe", "DFeDistribuicaoRegistraProcessoNFe;", FItem,
                        [&] { return RegistraManifesto(RetornoDistribuicaoDFe.docZip.at(FItem), 1, true); });
}

// Summaries and full events go through the same RegistraEvento, so both update the same row.
TDataOperacao::TRegistroItem TDataOperacao::DFeDistribuicaoRegistraResumoEventoNFe(int FItem) {
    return RegistraItem("DFeDistribuicaoRegistraResumoEventoNFe", "--", FItem,
                        [&] { return RegistraEvento(RetornoDistribuicaoDFe.docZip.at(FItem)); });
}

TDataOperacao::TRegistroItem TDataOperacao::DFeDistribuicaoRegistraProcessoEventoNFe(int FItem) {
    return RegistraItem("DataOperacao.DFeDistribuicaoRegistraProcessoEventoNFe",
                        "DataOperacao.DFeDistribuicaoRegistraProcessoEventoNFe;", FItem,
                        [&] { return RegistraEvento(RetornoDistribuicaoDFe.docZip.at(FItem)); });
}

// ---- The daily command ----

namespace {

// The answer's text fields come from the peer, so they are made printable and capped before they
// are logged.
void LogRetorno(int FConsulta, const fiscal::TRetDistDFeInt& FRetorno) {
    AdicionaLog("-Consulta = " + std::to_string(FConsulta) + ";");
    AdicionaLog("-FStatus = " + std::to_string(FRetorno.cStat) + ";");
    AdicionaLog("-FMotivo = " + fiscal::Visivel(FRetorno.xMotivo, 255) + ";");
    AdicionaLog("-FUltimoNSU = " + fiscal::Visivel(FRetorno.ultNSU, 32) + ";");
    AdicionaLog("-FMaximoNSU = " + fiscal::Visivel(FRetorno.maxNSU, 32) + ";");
}

// The service's hour of rest after an answer without new documents or a refusal for
// excessive use: whether it still runs, by the database's clock, after the company's
// last answered query, whether that answer was the refusal, and the NSU it reached.
struct TDescanso {
    bool emCurso = false;
    bool consumoIndevido = false;
    std::int64_t nsuRespondido = 0;
};

// Reads the company's most recent TIPO 0 row in DFE_CONSULTA. When the query fails or there is no
// row there is no rest, so the first run for a company goes ahead.
TDescanso Descanso(TDataAux& FAux, int FIdEmpresa) {
    TDescanso descanso;
    if (!ConsultaVinculada(FAux,
                           "SELECT FIRST 1 RETORNO_COD, NSU_ULTIMO, NSU_MAXIMO, "
                           "DATEDIFF(SECOND, DATAHORA, CURRENT_TIMESTAMP) AS DECORRIDO FROM DFE_CONSULTA "
                           "WHERE TIPO = 0 AND ID_EMITENTE = :ID_EMITENTE ORDER BY ID_DFECONSULTA DESC; ",
                           {{"ID_EMITENTE", db::Variant(static_cast<long long>(FIdEmpresa))}}) ||
        FAux.qryAux.IsEmpty())
        return descanso;
    db::SQLQuery& q = FAux.qryAux;
    const int status = q.FieldByName("RETORNO_COD").AsInteger();
    descanso.nsuRespondido = q.FieldByName("NSU_ULTIMO").AsLargeInt();
    descanso.consumoIndevido = status == kConsumoIndevido;
    // Example: a row with 138, NSU_ULTIMO 500 and NSU_MAXIMO 500 counts as having no new
    // documents, just like a 137.
    const bool semNovos =
        status == 137 || (status == 138 && descanso.nsuRespondido >= q.FieldByName("NSU_MAXIMO").AsLargeInt());
    // An answer time ahead of the clock (the clock was set back since) tells nothing of
    // when the answer came: it rests nothing, so a rest never lasts past an hour from now.
    const std::int64_t decorrido = q.FieldByName("DECORRIDO").AsLargeInt();
    // The rest lasts while the elapsed time is from 0 to 3599 seconds: 1800 is resting, 3600 is
    // not, and -30 (a clock set back) is not.
    descanso.emCurso = (semNovos || descanso.consumoIndevido) && decorrido >= 0 && decorrido < kDescansoServicoSegundos;
    return descanso;
}

constexpr const char* kSucessoComando = "=\"ComandoDFeDistribuicaoConsulta\" executado com sucesso;";

} // namespace

bool TDataOperacao::DFeDistribuicaoStatusWebService() { return true; }

bool TDataOperacao::DFeDistribuicaoVerificaManifestoConfirmacao(const std::string& /*FChave*/) { return false; }

// Fills FExecucao with the NSU to ask from, the query limit, and the company's id, CNPJ and state,
// then checks the internet and the service. Any false means no request is sent.
bool TDataOperacao::PreparaExecucaoDFe(TExecucaoDFe& FExecucao) {
    AdicionaLog("-Prepara: Verificação;");
    if (!ConfiguraNFe(0, 2)) {
        AdicionaLog("-Não foi possível preparar a verificação de DFe(s);");
        return false;
    }

    AdicionaLog("-Verifica: Último NSU registrado;");
    // Unread, the NSU could not be kept from going back.
    if (!FDataBase->ConsultaAux("SELECT ULTIMO_NSU FROM SYSTEM_CONFIG_NFCOMPRA WHERE ID_CONFIGNFC = 1; ")) {
        AdicionaLog("=Não foi possível ler o último NSU registrado;");
        return false;
    }
    // No row, or a NULL value, starts from "0".
    const std::string registrado = FDataBase->qryAux.IsEmpty() || FDataBase->qryAux.Fields(0).IsNull()
                                       ? std::string("0")
                                       : FDataBase->qryAux.Fields(0).AsString();
    AdicionaLog("-NSU registrado = " + fiscal::Visivel(registrado, 32) + ";");
    // A recorded value that is not a valid NSU counts as 0 rather than stopping the run.
    FExecucao.nsuRegistrado = NSUOuZero(std::string(platform::Trim(registrado)));
    FExecucao.nsu = FExecucao.nsuRegistrado;
    // With DFeUltimoNSUzerado set to 1, every run asks from NSU 0; nsuRegistrado still holds the
    // recorded value, so what is stored cannot go back.
    if (FDataBase->Parametro("DFeUltimoNSUzerado", 0).AsInteger() == 1) FExecucao.nsu = 0;
    // A day's first run goes on from the recorded NSU, every later one starts at 0.
    if (FDataBase->Parametro("DFeUltimoNSUzeradoDia", 1).AsInteger() == 1 &&
        FDataBase->Registro("ULTIMONSU" + platform::FormatDateTime("yyyyMMdd", platform::Now()), true))
        FExecucao.nsu = 0;
    AdicionaLog("-NSU à consultar = " + fiscal::TextoNSU(FExecucao.nsu) + ";");

    AdicionaLog("-Verifica: Máximo de consultas permitidas;");
    // When MAX_CONSULTAS cannot be read, the default held in TExecucaoDFe stays in place.
    if (FDataBase->ConsultaAux("SELECT MAX_CONSULTAS FROM SYSTEM_CONFIG_NFCOMPRA WHERE ID_CONFIGNFC = 1; ") &&
        !FDataBase->qryAux.IsEmpty())
        FExecucao.maximoConsultas = FDataBase->qryAux.Fields(0).AsInteger();
    // Example: MAX_CONSULTAS 10 becomes 9, so the loop stops with more to fetch after its ninth
    // query; a value of 1 becomes 0, so it stops after the first.
    FExecucao.maximoConsultas -= 1;

    AdicionaLog("-Verifica: Dados do emitente;");
    const TAux::TPessoa& empresa = FDataBase->Empresa();
    FExecucao.idEmpresa = empresa.Identificador;
    FExecucao.cnpj = OnlyNumber(empresa.CNPJCPF);
    // The state code for the request comes from the company's first address; without one, or with
    // a zero code, the run stops.
    if (empresa.Enderecos.empty() || empresa.Enderecos.front().Municipio.Estado.IdEstado == 0) {
        AdicionaLog("=Empresa sem endereço com o código do estado;");
        return false;
    }
    FExecucao.cUF = empresa.Enderecos.front().Municipio.Estado.IdEstado;

    AdicionaLog("-Verifica: Conexão de internet;");
    if (!FDataBase->InternetOK(true)) return false;
    AdicionaLog("-Verifica: Web service;");
    return DFeDistribuicaoStatusWebService();
}

// Registers every item of the current answer through the handler for its schema. The result is
// false when any item could be neither stored nor kept as received; the page is then not counted
// as stored.
bool TDataOperacao::RegistraItensDFe(TExecucaoDFe& FExecucao) {
    const fiscal::TRetDistDFeInt& retorno = RetornoDistribuicaoDFe;
    AdicionaLog("-Verifica: Documento(s) retornado(s) pela consulta;");
    AdicionaLog("-Resultado = " + std::to_string(retorno.docZip.size()) + " registro(s) encontrado(s);");
    bool gravados = true;
    // Every item is handled even after a failure, so each is logged and, where possible, stored or
    // kept.
    for (std::size_t k = 0; k < retorno.docZip.size(); ++k) {
        const TDocZipDFe& item = retorno.docZip[k];
        const int indice = static_cast<int>(k);
        AdicionaLog("-Registro nº " + std::to_string(k + 1) + ";");
        AdicionaLog("-Schema = " + fiscal::SchemaDFeToStr(item) + ";");
        AdicionaLog("-Executa: Registro do item;");
        TRegistroItem registro = TRegistroItem::Gravado;
        // An item the reader could not parse goes straight to the refused path and is kept as
        // received.
        if (!item.erro.empty()) {
            AdicionaLog("=Erro: Item de NSU " + fiscal::Visivel(item.NSU, 32) + " ilegível: " + item.erro + ";");
            registro = TRegistroItem::Recusado;
        } else {
            switch (item.schema) {
            case fiscal::schresNFe: registro = DFeDistribuicaoRegistraResumoNFe(indice); break;
            case fiscal::schresEvento: registro = DFeDistribuicaoRegistraResumoEventoNFe(indice); break;
            case fiscal::schprocNFe: registro = DFeDistribuicaoRegistraProcessoNFe(indice); break;
            case fiscal::schprocEventoNFe: registro = DFeDistribuicaoRegistraProcessoEventoNFe(indice); break;
            // An item of any other schema stays Gravado, so it does not hold the page back.
            default: break;
            }
        }
        // Nothing received is lost: an item the tables cannot take is kept as it came, or
        // its page is asked for again.
        if (registro == TRegistroItem::Recusado) {
            // A refused item that cannot be kept is turned into a failure, so its page will be
            // asked for again.
            if (GuardaItemDFe(item, k)) ++FExecucao.itensGuardados;
            else registro = TRegistroItem::FalhaGravacao;
        }
        if (registro == TRegistroItem::FalhaGravacao) gravados = false;
        AdicionaLog("-Grava: Log XML;");
        // Items with blank XML get no LogDFe record.
        if (!platform::Trim(item.XML).empty()) GravaLogDFe(item);
    }
    return gravados;
}

// Advances the recorded NSU only when the page was stored and the answer's NSU is higher, then
// records the query in DFE_CONSULTA for Descanso to read. The result is false only when the
// advance could not be written.
bool TDataOperacao::RegistraRetornoDFe(TExecucaoDFe& FExecucao, bool FPaginaGravada) {
    const fiscal::TRetDistDFeInt& retorno = RetornoDistribuicaoDFe;
    const std::int64_t ultimo = NSUOuZero(retorno.ultNSU);
    AdicionaLog("-Registra: Retorno da consulta;");
    bool nsuGravado = true;
    // A page not stored leaves the NSU where it was, so the next run asks for the same page again.
    if (!FPaginaGravada) {
        AdicionaLog("=Documento(s) da consulta não gravado(s): o NSU registrado continua " +
                    fiscal::TextoNSU(FExecucao.nsuRegistrado) + ";");
    } else if (ultimo > FExecucao.nsuRegistrado) {
        nsuGravado = FDataBase->ExecutaAuxVinculado(
            "UPDATE OR INSERT INTO SYSTEM_CONFIG_NFCOMPRA (ID_CONFIGNFC, ULTIMO_NSU) "
            "VALUES (1, :ULTIMO_NSU) MATCHING (ID_CONFIGNFC); ",
            {{"ULTIMO_NSU", db::Variant(fiscal::TextoNSU(ultimo))}});
        // The copy in memory moves only after the database accepts it, so both stay in step.
        if (nsuGravado) FExecucao.nsuRegistrado = ultimo;
    } else if (ultimo < FExecucao.nsuRegistrado) {
        AdicionaLog("-NSU registrado mantido = " + fiscal::TextoNSU(FExecucao.nsuRegistrado) + ";");
    }
    // The highest NSU is stored only when it reads as positive.
    if (fiscal::NumeroNSU(retorno.maxNSU) > 0)
        FDataBase->GravaParametro("NFTMaximoNSU", fiscal::TextoNSU(fiscal::NumeroNSU(retorno.maxNSU)));
    // The row is inserted whatever happened to the page, with ultNSU and maxNSU as numbers (0 when
    // invalid) and the status code.
    FDataBase->ExecutaAuxVinculado(
        "INSERT INTO DFE_CONSULTA (DATAHORA,TIPO,ID_EMITENTE,CUF,CNPJ,NSU_ULTIMO,NSU_MAXIMO,RETORNO_COD) "
        "VALUES (CURRENT_TIMESTAMP,0,:ID_EMITENTE,:CUF,:CNPJ,:NSU_ULTIMO,:NSU_MAXIMO,:RETORNO_COD); ",
        {{"ID_EMITENTE", db::Variant(static_cast<long long>(FExecucao.idEmpresa))},
         {"CUF", db::Variant(static_cast<long long>(FExecucao.cUF))},
         {"CNPJ", db::Variant(FExecucao.cnpj)},
         {"NSU_ULTIMO", db::Variant(static_cast<long long>(ultimo))},
         {"NSU_MAXIMO", db::Variant(static_cast<long long>(NSUOuZero(retorno.maxNSU)))},
         {"RETORNO_COD", db::Variant(static_cast<long long>(retorno.cStat))}});
    return nsuGravado;
}

namespace {

// The end of a run that fetched everything: a success only when every item received was
// stored.
bool Concluido(int FItensGuardados) {
    // Items kept in DFeNaoGravados make the run report failure, even though the service has
    // nothing more to send.
    if (FItensGuardados > 0) {
        AdicionaLog("=" + std::to_string(FItensGuardados) +
                    " item(ns) recebido(s) e não gravado(s), guardado(s) como recebido(s) em " + PastaItensGuardados() +
                    ";");
        return false;
    }
    AdicionaLog(kSucessoComando);
    return true;
}

} // namespace

// The daily command: prepares, respects the service's hour of rest, then asks page after page from
// execucao.nsu, storing each page before its NSU, until the service has nothing newer, an error
// occurs or the query limit is reached.
bool TDataOperacao::ComandoDFeDistribuicaoConsulta() {
    AdicionaLog("ComandoDFeDistribuicaoConsulta:");
    AdicionaLog("-Tipo consulta = " + TipoConsultaToStr(TAux::tdidfeConsulta) + ";");
    bool resultado = false;
    try {
        // The lambda lets each step end the run with a plain return; any exception from it,
        // including one raised while preparing, is caught below and turns into false.
        resultado = [&] {
            TExecucaoDFe execucao;
            if (!PreparaExecucaoDFe(execucao)) return false;

            AdicionaLog("-Verifica: Intervalo desde a última consulta;");
            // Within the hour of rest no request is sent, since asking earlier would earn a 656.
            if (const TDescanso descanso = Descanso(*FDataBase, execucao.idEmpresa); descanso.emCurso) {
                // Nothing was fetched since the refusal: the run has not done its work.
                if (descanso.consumoIndevido) {
                    AdicionaLog("=Última consulta recusada por consumo indevido (656) há menos de uma hora: nenhuma "
                                "consulta agora;");
                    return false;
                }
                AdicionaLog("-Última consulta sem documentos novos há menos de uma hora: o serviço pede uma hora de "
                            "intervalo, nenhuma consulta agora;");
                // A page of that answer that could not be stored is still to be fetched.
                if (descanso.nsuRespondido > execucao.nsuRegistrado) {
                    AdicionaLog("=Documento(s) até o NSU " + fiscal::TextoNSU(descanso.nsuRespondido) +
                                " ainda não gravado(s): nova consulta depois do intervalo;");
                    return false;
                }
                AdicionaLog(kSucessoComando);
                return true;
            }

            for (int consulta = 1;; ++consulta) {
                AdicionaLog("-Prepara: Consulta da distribuição de DFe;");
                AdicionaLog("-Consulta nº " + std::to_string(consulta) + ";");
                AdicionaLog("-NSU = " + fiscal::TextoNSU(execucao.nsu) + ";");
                AdicionaLog("-Executa: Consulta da distribuição de DFe;");
                try {
                    // Each query asks for the documents after execucao.nsu, which is the ultNSU
                    // form of the request.
                    if (!DistribuicaoDFe(execucao.cUF, execucao.cnpj, fiscal::TextoNSU(execucao.nsu), "", "")) {
                        AdicionaLog("-Não foi possível executar o procedimento de consulta de documento(s) "
                                    "destinado(s);");
                        return false;
                    }
                } catch (const std::exception& e) {
                    // No answer: nothing of this query is stored, and the run did not do
                    // its work.
                    AdicionaLog(LinhaErro("=EDistribuicaoDFe: ", e));
                    // DistribuicaoDFe reset the answer before it raised, so these lines show an
                    // empty answer rather than the one before it.
                    LogRetorno(consulta, RetornoDistribuicaoDFe);
                    return false;
                }

                AdicionaLog("-Verifica: Retorno da consulta;");
                const fiscal::TRetDistDFeInt& retorno = RetornoDistribuicaoDFe;
                LogRetorno(consulta, retorno);
                // The page first, then its NSU: a page not stored is asked for again.
                const bool paginaGravada = retorno.cStat != 138 || RegistraItensDFe(execucao);
                // RegistraRetornoDFe runs even for a page not stored, so the query is still
                // recorded in DFE_CONSULTA, and then the run stops.
                if (!RegistraRetornoDFe(execucao, paginaGravada) || !paginaGravada) return false;

                AdicionaLog("-Verifica: Status de retorno da consulta;");
                const std::string motivo = fiscal::Visivel(retorno.xMotivo, 255);
                // 137 means nothing newer exists; the run succeeds unless items were kept as
                // received.
                if (retorno.cStat == 137) {
                    AdicionaLog("-Retorno = 137 - " + motivo + ";");
                    return Concluido(execucao.itensGuardados);
                }
                if (retorno.cStat != 138) {
                    AdicionaLog("-Falha ao realizar a consulta = " + std::to_string(retorno.cStat) + " - " + motivo +
                                ";");
                    return false;
                }

                AdicionaLog("-Verifica: Consulta necessária;");
                const std::int64_t ultimo = NSUOuZero(retorno.ultNSU);
                const std::int64_t maximoLido = fiscal::NumeroNSU(retorno.maxNSU);
                // A maxNSU that is not a number is taken as 1. Example: ultNSU 500 and maxNSU 900
                // asks again from 500; ultNSU 900 ends the run.
                const std::int64_t maximo = maximoLido < 0 ? 1 : maximoLido;
                if (ultimo >= maximo) {
                    AdicionaLog("-Verifica: Máximo de consultas;");
                    return Concluido(execucao.itensGuardados);
                }
                // An answer that does not move past the NSU asked for would make the loop repeat
                // the same query forever.
                if (ultimo <= execucao.nsu) {
                    AdicionaLog("=O serviço respondeu sem avançar o NSU (" + fiscal::TextoNSU(ultimo) + ");");
                    return false;
                }
                // The limit is checked only when there is more to fetch, so reaching it means a
                // partial run.
                if (consulta >= execucao.maximoConsultas) {
                    AdicionaLog("-Número máximo de consultas atingido;");
                    return false;
                }
                // The next page starts at this answer's last NSU.
                execucao.nsu = ultimo;
            }
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("--");
    return resultado;
}

// ---- The keyed request ----

bool TDataOperacao::ComandoDFeDistribuicaoConsulta(TAux::TDistrDFeTipo FTipo, const std::string& FChave,
                                                   const std::string& FNSU) {
    AdicionaLog("ComandoDFeDistribuicaoConsulta:");
    bool resultado = false;
    try {
        resultado = [&] {
            const TAux::TPessoa& empresa = FDataBase->Empresa();
            // A company without an address sends state 0 rather than stopping the command.
            const int cUF = empresa.Enderecos.empty() ? 0 : empresa.Enderecos.front().Municipio.Estado.IdEstado;
            const std::string cnpj = OnlyNumber(empresa.CNPJCPF);
            AdicionaLog("-Tipo consulta = " + TipoConsultaToStr(FTipo) + ";");
            AdicionaLog("-Chave = " + fiscal::Visivel(FChave) + ";");
            AdicionaLog("-NSU = " + fiscal::Visivel(FNSU) + ";");
            AdicionaLog("-Prepara: Dados da requisição;");
            AdicionaLog("-UFAutor = " + std::to_string(cUF) + ";");
            AdicionaLog("-CNPJCPF = " + cnpj + ";");
            // The outputs are reset first, so a command that stops early leaves none from an
            // earlier call.
            FDFeRetornoId = 0;
            FDFeRetornoCod = 0;
            FDFeRetornoTxt.clear();
            FDFeRetornoErro.clear();

            // Keys and NSUs reach statements, file names and the request: only their own form.
            if ((!FChave.empty() || FTipo == TAux::tdidfeConsultaChave) && !fiscal::ChaveAcessoValida(FChave)) {
                AdicionaLog("=Chave de acesso inválida: \"" + fiscal::Visivel(FChave) + "\";");
                return false;
            }
            // Only the NSU kinds of query need a valid NSU; for the others FNSU is logged but not
            // used.
            if ((FTipo == TAux::tdidfeConsultaUltNSU || FTipo == TAux::tdidfeConsultaNSU) &&
                fiscal::NumeroNSU(FNSU) < 0) {
                AdicionaLog("=NSU inválido: \"" + fiscal::Visivel(FNSU) + "\";");
                return false;
            }

            AdicionaLog("-Prepara: Componente de requisição;");
            if (!ConfiguraNFe(0, 2)) return false;
            // Reset here as well, so the plain tdidfeConsulta kind, which sends nothing, reads an
            // empty answer.
            RetornoDistribuicaoDFe = {};
            // Written after ConfiguraNFe so that this value, not the configured one, is the one
            // DistribuicaoDFe applies to connecting and to each wait.
            NFe.Configuracoes.WebServices.TimeOut = kTimeOutConsultaChaveMs;

            AdicionaLog("-Executa: Registro de execução da consulta;");
            // The row is inserted before the request so that a query which fails or raises is
            // still recorded; the UPDATE below fills in its result by this id.
            FDFeRetornoId = FDataBase->NovoID("GEN_ID_DFECONSULTA", 1);
            // The numbers are formatted into the statement, while the CNPJ and the key, which come
            // from outside, are bound.
            FDataBase->ExecutaAuxVinculado(
                "INSERT INTO DFE_CONSULTA (ID_DFECONSULTA,DATAHORA,TIPO,ID_EMITENTE,CUF,CNPJ,NSU_ULTIMO,NSU_MAXIMO,CHAVE) "
                "VALUES (" +
                    std::to_string(FDFeRetornoId) + ",CURRENT_TIMESTAMP," + std::to_string(static_cast<int>(FTipo)) +
                    "," + std::to_string(empresa.Identificador) + "," + std::to_string(cUF) +
                    ",:CNPJ,NULL,NULL,:CHAVE); ",
                {{"CNPJ", db::Variant(cnpj)}, {"CHAVE", db::Variant(FChave)}});

            AdicionaLog("-Executa: Requisição de consulta DFe;");
            if (FTipo != TAux::tdidfeConsulta) {
                // Labels in the enum's order, for the log line only; the first is never used,
                // since this branch excludes tdidfeConsulta.
                static const char* const rotulos[] = {"", "UltNSU", "NSU", "Chave"};
                try {
                    const bool feita =
                        FTipo == TAux::tdidfeConsultaUltNSU ? DistribuicaoDFe(cUF, cnpj, FNSU, "", "")
                        : FTipo == TAux::tdidfeConsultaNSU  ? DistribuicaoDFe(cUF, cnpj, "", FNSU, "")
                                                            : DistribuicaoDFe(cUF, cnpj, "", "", FChave);
                    if (!feita) {
                        AdicionaLog(std::string("=Erro ao realizar o download do DFe (") +
                                    rotulos[static_cast<int>(FTipo)] + ")");
                        return false;
                    }
                } catch (const std::exception& e) {
                    // The error is kept rather than raised, so the row and the FDFeRetorno* fields
                    // are still written; the answer then is the empty one DistribuicaoDFe set
                    // before raising.
                    FDFeRetornoErro = e.what();
                }
            }

            const fiscal::TRetDistDFeInt& retorno = RetornoDistribuicaoDFe;
            FDFeRetornoCod = retorno.cStat;
            FDFeRetornoTxt = retorno.xMotivo;
            AdicionaLog("-DFeRetornoCod = " + std::to_string(FDFeRetornoCod) + ";");
            AdicionaLog("-DFeRetornoTxt = " + fiscal::Visivel(FDFeRetornoTxt, 255) + ";");
            AdicionaLog("-DFeRetornoErro = " + fiscal::Visivel(FDFeRetornoErro, 1024) + ";");
            AdicionaLog("-Executa: Registro do retorno da requisição;");
            // The text and the error are cut by substr to 255 and 1024 bytes, matching the caps
            // used in the log lines.
            FDataBase->ExecutaAuxVinculado(
                "UPDATE DFE_CONSULTA SET RETORNO_COD = " + std::to_string(FDFeRetornoCod) +
                    ", RETORNO_TXT = :RETORNO_TXT, RETORNO_ERRO = :RETORNO_ERRO WHERE ID_DFECONSULTA = " +
                    std::to_string(FDFeRetornoId) + ";",
                {{"RETORNO_TXT", db::Variant(FDFeRetornoTxt.substr(0, 255))},
                 {"RETORNO_ERRO", db::Variant(FDFeRetornoErro.substr(0, 1024))}});
            AdicionaLog("-Retorno = " + std::to_string(FDFeRetornoCod) + "-" + fiscal::Visivel(FDFeRetornoTxt, 255) +
                        ";");
            // Only a 138 with at least one item goes on to archiving; every other outcome returns
            // false after the row is updated.
            if (FDFeRetornoCod != 138 || retorno.docZip.empty()) return false;

            // Only the first item is used; its key is checked again because it comes from the
            // service and becomes part of a path.
            const TDocZipDFe& primeiro = retorno.docZip.front();
            if (!fiscal::ChaveAcessoValida(primeiro.resDFe.chNFe)) {
                AdicionaLog("=Chave de acesso inválida no retorno: \"" + fiscal::Visivel(primeiro.resDFe.chNFe) +
                            "\";");
                return false;
            }
            // This is the path SalvaDocumentosBaixados writes to, so the file exists only when
            // saving is enabled, a download path is set and the item was a full NFe.
            const std::string arquivo = PastaDownloadDFe(primeiro.resDFe.dhEmi) + primeiro.resDFe.chNFe + "-nfe.xml";
            AdicionaLog("-Arquivo = " + arquivo + ";");
            if (!fiscal::ArquivoExiste(arquivo)) {
                AdicionaLog("=Download do DFe não realizado ou arquivo não encontrado. Verifique as configurações do "
                            "sistema e diretório de download;");
                return false;
            }
            // The file is archived under the key itself; the true passed here is also passed by
            // the other callers of ArquivaXML.
            if (!ArquivaXML(primeiro.resDFe.chNFe, arquivo, true)) {
                AdicionaLog("=Não foi possível arquivar o XML retornado;");
                return false;
            }
            AdicionaLog("-XML arquivado = " + primeiro.resDFe.chNFe + ";");
            AdicionaLog("ComandoDFeDistribuicaoConsulta = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("ComandoDFeDistribuicaoConsulta");
    return resultado;
}

// ---- The checks around the downloads folder ----

bool TDataOperacao::DFeDistribuicaoVerificaXmlArquivado(const std::string& FChave) {
    AdicionaLog("DFeDistribuicaoVerificaXmlArquivado:");
    bool resultado = false;
    try {
        AdicionaLog("-Chave = " + fiscal::Visivel(FChave) + ";");
        AdicionaLog("-Verifica: XML arquivado;");
        // ArquivoFromXML gives the name of the archived XML for the key; an empty name counts as
        // not archived.
        const std::string arquivo = ArquivoFromXML(FChave);
        if (!arquivo.empty() && fiscal::ArquivoExiste(arquivo)) {
            AdicionaLog("-XML arquivado!");
            AdicionaLog("DFeDistribuicaoVerificaXmlArquivado = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("DFeDistribuicaoVerificaXmlArquivado");
    return resultado;
}

// Looks for a downloaded XML whose name contains the key, first in the Downloads folder next to
// the user's documents folder and otherwise in the configured import folder, and archives the
// first one that ArquivaXML accepts.
bool TDataOperacao::DFeDistribuicaoArquivaXmlBaixado(const std::string& FChave) {
    AdicionaLog("DFeDistribuicaoArquivaXmlBaixado:");
    bool resultado = false;
    try {
        resultado = [&] {
            AdicionaLog("-Chave = " + fiscal::Visivel(FChave) + ";");
            // The key becomes part of a name search and of an archive key: only an access key.
            if (!fiscal::ChaveAcessoValida(FChave)) {
                AdicionaLog("=Chave de acesso inválida: \"" + fiscal::Visivel(FChave) + "\";");
                return false;
            }
            AdicionaLog("-Verifica: Diretório Downloads;");
            // When the documents path ends with a separator, the first parent_path only drops it,
            // and the second, on the next line, reaches the folder that holds the documents
            // folder; Downloads/ is looked for there.
            const fs::path documentos = fs::path(PastaUsuarioDocumentos()).parent_path();
            std::string pasta = WithDelim(documentos.parent_path().string()) + "Downloads/";
            AdicionaLog("-Diretório = " + pasta + ";");
            std::error_code erro;
            // When there is no such folder, the NFCompraImportarPathXML parameter (default C:\) is
            // converted to the platform's form and used instead; without that folder either, the
            // result is false.
            if (!fs::is_directory(pasta, erro)) {
                pasta = WithDelim(platform::NativePath(
                    FDataBase->Parametro("NFCompraImportarPathXML", std::string("C:\\")).AsString()));
                AdicionaLog("-Diretório = " + pasta + ";");
                if (!fs::is_directory(pasta, erro)) return false;
            }
            AdicionaLog("-Verifica: Arquivo existente;");
            std::vector<std::string> nomes;
            // A listing error ends the loop quietly, and only the names gathered so far are tried.
            for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
                const std::string nome = it->path().filename().string();
                if (nome.find(FChave) != std::string::npos) nomes.push_back(nome);
            }
            // Sorting makes the order of attempts independent of the listing order.
            std::sort(nomes.begin(), nomes.end());
            for (const std::string& nome : nomes) {
                AdicionaLog("-Arquivo = " + fiscal::Visivel(nome, nome.size()) + ";");
                // Only .xml files are tried, and they are archived under the key followed by
                // "DFe", apart from the name the keyed command uses; the first success ends the
                // search.
                if (fs::path(nome).extension() == ".xml" && ArquivaXML(FChave + "DFe", pasta + nome, true)) {
                    AdicionaLog("-XML baixado!");
                    return true;
                }
            }
            AdicionaLog("DFeDistribuicaoArquivaXmlBaixado = OK;");
            return false;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("DFeDistribuicaoArquivaXmlBaixado");
    return resultado;
}
