#pragma once
// The helper data module every data module creates for itself, and the routines through
// which all modules reach the databases: connection set-up, module wiring, query helpers,
// generator keys, write-back, the parameter store and the marker store.
//
// Connections: the service owns four of them, a FireDAC and a dbExpress connection to
// each of DADOS and XML (db::FDConnection, db::SQLConnection). Modules never open or
// close them; a query connects its connection on first use.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Variant.h"
#include "foundation/uAux.h"
#include "platform/HttpClient.h"

// ---- Connection set-up and module wiring ----

// The built-in database password (of SYSDBA): Config.ini, section CREDENCIAIS, key
// SenhaBanco, written by the installation. Never logged.
std::string SenhaBancoPadrao();

// Default place of the database FNome ("DADOS", "XML"): the Base folder beside the
// executable's folder, <executable folder>/../Base/<FNome>.FDB.
std::string CaminhoBancoPadrao(const std::string& FNome);

// Sets up a connection named FNome ("DADOS" or "XML") from the built-in defaults and
// Config.ini before it connects. The database password comes from Config.ini, section
// CREDENCIAIS, key SenhaBanco. A Config.ini without the connection's section keeps the
// defaults. Never raises: failures are logged and the connect that follows reports them.
void ConfiguraConexao(db::SQLConnection& FConexao, const std::string& FNome);
void ConfiguraConexao(db::FDConnection& FConexao, const std::string& FNome);

// Puts every query of the module's kind on FConDados, and the one named exactly
// "QryXmlDB" (dbExpress) or "QryXml" (FireDAC) on FConXml when it is given.
bool DefineConexao(db::DataModule& FDataModule, db::SQLConnection* FConDados, db::SQLConnection* FConXml);
bool DefineConexao(db::DataModule& FDataModule, db::FDConnection* FConDados, db::FDConnection* FConXml);

// ---- Query helpers and write-back ----

// The one quoting routine for values inlined into statement texts: the text in single
// quotes with inner single quotes doubled.
std::string QuotedStr(std::string_view FTexto);

// Runs FSQL through FQuery into FClient (FQuery becomes FClient's provider when it is not
// already). Refused with the busy line while FClient's Tag is 1. Whether FClient is open
// afterwards. Statements always run on the calling thread; ShowError and UseThread are
// accepted for the callers' sake and change nothing.
bool Consulta(db::ClientDataSet& FClient, db::SQLQuery& FQuery, const std::string& FSQL, bool FOpen = true,
              bool ShowError = true, bool UseThread = false);
bool Consulta(db::ClientDataSet& FClient, db::FDQuery& FQuery, const std::string& FSQL, bool FOpen = true,
              bool ShowError = true, bool UseThread = false);

// Writes FClient's pending changes back allowing no error; a refused change leaves its
// message in FReconcile and gives false (not logged).
bool AplicaAtualizacoes(db::ClientDataSet& FClient);

// Message of the last reconcile error.
extern std::string FReconcile;
// A text that nothing assigns (always empty).
extern std::string FException;

// Named parameters of a statement and the values bound to them.
using TParametrosSQL = std::vector<std::pair<std::string, db::Variant>>;
void VinculaParametros(db::Query& FQuery, const TParametrosSQL& FParametros);

// Every data module's four connection carriers. Their connections are the module's
// connections: a module that creates another hands these on.
class TDataModuloConexoes : public db::DataModule {
public:
    db::FDQuery QryDados{this, "QryDados"};
    db::FDQuery QryXml{this, "QryXml"};
    db::SQLQuery QryDadosDB{this, "QryDadosDB"};
    db::SQLQuery QryXmlDB{this, "QryXmlDB"};

protected:
    using db::DataModule::DataModule;
};

// The HTTP client a caller creates and configures for TDataAux::RequisicaoHTTP: what
// every request carries (headers such as the user agent and content type, time-outs,
// login; method, address and body are set per request), and the status of the last
// answer it received.
struct TIdHTTP {
    platform::HttpRequest Request;
    long ResponseCode = 0;
    std::string ResponseText;  // the status line, "HTTP/1.1 200 OK"
};

class TDataAux final : public TDataModuloConexoes {
public:
    TDataAux();

    db::SQLQuery qryAux{this, "qryAux"};
    db::SQLQuery qryAux2{this, "qryAux2"};
    db::SQLQuery qryID{this, "qryID"};
    db::SQLQuery qryParametro{this, "qryParametro"};
    db::ClientDataSet cdsParametro{this, "cdsParametro"};

    // Wires the connections, then loads this machine, the phone defaults and the company
    // FIdEmpresa (whose phones are normalised with those defaults). Failure (logged)
    // instead of exceptions.
    bool PreparaModulo(db::FDConnection* FConDados, db::FDConnection* FConXml, db::SQLConnection* FConDadosDB,
                       db::SQLConnection* FConXmlDB, int FIdEmpresa);

    // Query helpers. Results stay in the query until the next statement on it.
    bool ConsultaAux(const std::string& FSQL, bool FExec = true, int FQryNumber = 1);
    bool ConsultaXml(const std::string& FSQL, bool FExec = true);  // raises on failure
    // The same on work query 1 and on the XML query for a statement whose values are
    // bound to its named parameters: its text stays the same from one value to the next,
    // so a loop runs it prepared once. Logged like ConsultaAux and ConsultaXml.
    bool ConsultaAuxVinculado(const std::string& FSQL, const TParametrosSQL& FParametros);
    bool ConsultaXmlVinculado(const std::string& FSQL, const TParametrosSQL& FParametros);  // raises on failure
    bool ExecutaAux(const std::string& FSQL, bool FExec = true, int FQryNumber = 1);
    bool ExecutaXml(const std::string& FSQL, bool FExec = true, bool UseThread = false);
    // ExecutaAux for a statement whose values are bound to its named parameters rather
    // than inlined (values from outside; texts longer than a string literal may be).
    // Logged like ExecutaAux, its failure too; whether it ran.
    bool ExecutaAuxVinculado(const std::string& FSQL, const TParametrosSQL& FParametros);
    // The same with one text parameter (":" + FParametro).
    bool ExecutaAuxTexto(const std::string& FSQL, const std::string& FParametro, const std::string& FTexto);
    int NovoID(const std::string& FGenerator, int FIncrease);  // raises on failure
    int RecordCountAux();

    // Parameter store (CONFIG_PARAMETRO): the stored value, or FPadrao (null: the empty
    // text) after inserting the missing key with it. Values are stored as their text.
    db::Variant Parametro(const std::string& FParametro, const db::Variant& FPadrao);
    bool GravaParametro(const std::string& FParametro, const db::Variant& FValor);
    // Marker store (SISTEMA_REGISTRO): whether a marker LIKE FRegistro existed before the
    // call; FGravar inserts FRegistro in any case.
    bool Registro(const std::string& FRegistro, bool FGravar);

    static void ClientOnReconcileError(const db::ReconcileError& E);
    void AppEventsException(const std::exception& E);

    TAux::TEquipamentoPC FEquipamento;  // this machine
    TAux::TPessoa FEmpresa;             // the own company
    TAux::TPessoa FUsuario;             // nothing fills it
    std::string FFoneCodPaisPadrao;
    std::string FFoneCodDDDPadrao;
    int FIdUltimaRequisicao = 0;        // last HTTP request journalled

    TAux::TEquipamentoPC& Equipamento() { return FEquipamento; }
    TAux::TPessoa& Empresa() { return FEmpresa; }
    TAux::TPessoa& Usuario() { return FUsuario; }
    std::string& FoneCodPaisPadrao() { return FFoneCodPaisPadrao; }
    std::string& FoneCodDDDPadrao() { return FFoneCodDDDPadrao; }
    int& IdUltimaRequisicao() { return FIdUltimaRequisicao; }

    // ---- Lookups: people, companies and operations ----

    // Single values; 0 or the empty text when there is no row (or the work query is
    // busy). RazaoFromCNPJ compares the digits of FCNPJ, IdPessoaFromCNPJCPF the text as
    // it is.
    std::string RazaoFromId(int FId);
    std::string RazaoFromCNPJ(const std::string& FCNPJ);
    int IdPessoaFromCNPJCPF(const std::string& FCNPJCPF);
    int IdPessoaFromRegistro(const std::string& FRegistro);
    // The person's identifier at the vendor, the token of the vendor web API. Every
    // lookup that reads it (here, the token and the registrations) registers it as a
    // secret (RegistraSegredo).
    std::string ApiWebTokenFromPessoa(int FIdPessoa);
    TAux::TToken TokenFromAutomacao(int FIdPessoa);
    // DataHora is now when the register holds none.
    TAux::TArquivo ArquivoFromNome(const std::string& FNomeArquivo);
    // The first e-mail found (no defined order).
    std::string EmailFromPessoa(int FIdPessoa);
    // An operation's issuer, user (also its seller) and participant; 0 without a query
    // for an identifier of 0 or less.
    int IdEmpresaFromOperacao(int FIdOperacao);
    int IdUsuarioFromOperacao(int FIdOperacao);
    int IdVendedorFromOperacao(int FIdOperacao);
    int IdPessoaFromOperacao(int FIdOperacao);
    // The search column the user chose in that grid; errors while opening raise.
    std::string PesqFieldNameFromGridName(const std::string& FGridName, int FIdUsuario);

    // A person with every part; the empty record (and no further statement) without a row.
    TAux::TPessoa PessoaFromId(int FID_PESSOA);
    TAux::TPesEmitente PesEmitenteFromId(int FIdEmitente);  // Inativo 1 only for ATIVO 0
    TAux::TPesCliente PesClienteFromId(int FIdCliente);
    TAux::TPesUsuario PesUsuarioFromId(int FID_USUARIO);
    TAux::TPesRegistro PesRegistroFromId(int FID_PESSOA);
    TAux::TPesRegistro AutRegistroFromId(int FID_PESSOA);
    // The one address held in the person's row.
    TAux::TEnderecos EnderecosFromPessoa(int FIdPessoa);
    TAux::TPesEmails EmailsFromPessoa(int FIdPessoa);
    TAux::TMunicipio MunicipioFromCodigo(int FIdMunicipio);
    TAux::TEstado EstadoFromCodigo(int FIdEstado);  // the abbreviation in Estado and UF
    TAux::TPais PaisFromCodigo(int FIdPais);

    // A person's phones, every number normalised by the WhatsApp rule with the module's
    // default codes: of the given types (an empty set: all), or with any (FFuncaoCondicao
    // "OR") or all ("AND") of the given functions. Another condition is refused.
    TAux::TPesFones FonesFromPessoa(int FIdPessoa, const TAux::TFoneTipoOptions& FFoneTipoOptions);
    TAux::TPesFones FonesFromPessoa(int FIdPessoa, const TAux::TFoneFuncaoOptions& FFoneFuncaoOptions,
                                    const std::string& FFuncaoCondicao);
    // The phones of an operation's participant; for a participant that is not registered,
    // the phone kept with the operation (more than 8 digits), without the filter.
    TAux::TPesFones FonesFromOperacaoPessoa(int FIdOperacao, const TAux::TFoneTipoOptions& FFoneTipoOptions);
    TAux::TPesFones FonesFromOperacaoPessoa(int FIdOperacao, const TAux::TFoneFuncaoOptions& FFoneFuncaoOptions,
                                            const std::string& FFuncaoCondicao);

    // An operation with its nature, people, machine, totals and sales order (values 0 and
    // no sales order without a totals row).
    TAux::TOperacao OperacaoFromId(int FIdOperacao, int FIdPedVenda);
    // By the order's identifier, else by the operation.
    TAux::TPedVenda PedVendaFromId(int FIdPedVenda, int FIdOperacao);
    TAux::TEstNatureza NaturezaFromId(int FIdNatureza);
    TAux::TPermissaoVerif PermissaoVerificadaFromId(int FID_PERMVERIF);
    TAux::TPermissaoConced PermissaoConcedidaFromId(int FID_PERMCONCED);
    // The products of the caller's open query (ID_PRODUTO, PRODUTO, UN, PRC_CUSTO,
    // PRC_VENDA, QTD_ESTOQUE, QTD_DISPONIVEL, CADASTRO), issued by the own company; the
    // query is left after its last row.
    TAux::TEstoque EstoqueFromQuery(db::DataSet& FQUERY);


    // ---- Lookups: this machine and the machine register ----

    // This machine: name, IPv4, the volume serial of the executable's file system, the
    // central-machine flag (Base/DADOS.FDB under the executable folder's parent), the
    // vendor's web-server and support-terminal flags (serials in Config.ini, section
    // CREDENCIAIS) and its register identifier (0 when not registered). Never writes the
    // register. On an error, the empty record.
    TAux::TEquipamentoPC EquipamentoPCLocal();
    // Registered machines; the empty record or 0 when there is none.
    TAux::TEquipamentoPC EquipamentoPCFromId(int FIdEquipamento);
    int IdEquipamentoPCFromVolume(const std::string& FVolume);
    // The central machine: the highest identifier among the machines marked as such.
    int IdEquipamentoPCServidor();
    // The machine whose schedules FIdEquipamento files and runs: itself, or for a machine
    // not in the register (0) the central machine.
    int IdEquipamentoAgendamento(int FIdEquipamento);
    TAux::TEquipamentoPC EquipamentoPCCentral();
    // Registers the machine or updates its rows (by volume serial). False without a
    // connection or on an error.
    bool VerificaRegistroEquipamento(const TAux::TEquipamentoPC& FEquipamento);


    // ---- HTTP request helper with journal ----

    // Sends one request through FIdHTTP and journals it in API_REQUISICAO, its body (when
    // not blank) in API_REQUISICAO_CORPO and a 2xx answer in API_REQUISICAO_RESPOSTA, all
    // under IdUltimaRequisicao. Journal failures never stop the request. Secrets (keys,
    // tokens, passwords) in the address, the body and the answer are masked in the
    // journal and the log, never in what is sent. True for a 2xx answer; FResponse then
    // holds its body (GET, POST, PUT, PATCH), and the journal the body this request
    // received. An answer of 400 or more is an error; CONNECT is never sent (false).
    bool RequisicaoHTTP(TIdHTTP& FIdHTTP, const std::string& FURL, const std::string& FBody, std::string& FResponse,
                        TAux::THttpMethod FMethod, TAux::TApi FApi);
    // Whether the machine is connected; true without asking when the parameter
    // VerificaInternet is not 1. FShowIfFalse logs the reason of a false.
    bool InternetOK(bool FShowIfFalse);

    // ---- Message templates, id lists and the archiver path ----

    // FMensagem with every "[FIELD]" of the dataset's fields (exact case) replaced, in
    // field order, by the current row's value: null empty, currency "R$ 1.234,50",
    // other numbers in general format, time stamps "dd/MM/yyyy hh:mm:ss.zzz", the rest
    // as displayed. The dataset stays on its row.
    std::string MensagemComDados(const std::string& FMensagem, db::DataSet& FDataSet);
    // "IN (1,2,...) " of the integers of the query's first column, a new
    // ") OR " + FField + " IN (" list every 1,400 ids; empty for no row. The query is left
    // after its last row.
    std::string ListaFromQuery(db::SQLQuery& FQuery, const std::string& FField);
    std::string ListaFromQuery(db::FDQuery& FQuery, const std::string& FField);
    // The archiver to run: the path in the parameter BackupExecRAR when it names a
    // program on this machine, else the local archiver (Info-ZIP zip on PATH), else the
    // stored path. BackupExecRAR is shared with the suite's Windows programs: a missing
    // key is created with their default, and nothing else is ever written to it.
    std::string CaminhoExecWinRAR();

    // ---- User notices and vendor invoices ----

    // ---- Vendor web API constants ----

    // The vendor web API's base address (ending in "/") and the key that enciphers the
    // contents of its commands. Settings of Config.ini (API_WEB/Url and
    // CREDENCIAIS/ApiWebChave) that the installation writes; empty when missing.
    static std::string FApiUrl();
    static std::string FWebKey();

private:
    // ExecutaAux with FParametros bound to the statement's named parameters before it runs.
    bool ExecutaAuxParametros(const std::string& FSQL, bool FExec, const TParametrosSQL& FParametros);
    bool ConsultaAuxParametros(const std::string& FSQL, bool FExec, db::SQLQuery& FQuery,
                               const TParametrosSQL& FParametros);
    bool ConsultaXmlParametros(const std::string& FSQL, bool FExec, const TParametrosSQL& FParametros);
};

// The preparation every data module with a PreparaModulo shares. A module derives from
// it, passes its own name (class name without the leading "T", e.g. "DataSistema") and
// may add steps in PreparaModuloComplemento.
class TDataModulo : public TDataModuloConexoes {
public:
    // Logs "<name>.PreparaModulo:", wires its queries, creates its own helper module
    // FDataBase and prepares it on the connections read back from the carriers (company 1),
    // then runs PreparaModuloComplemento. Failure (logged) instead of exceptions.
    bool PreparaModulo(db::FDConnection* FConDados, db::FDConnection* FConXml, db::SQLConnection* FConDadosDB,
                       db::SQLConnection* FConXmlDB);

protected:
    using TDataModuloConexoes::TDataModuloConexoes;
    // The module's own steps after its helper module is ready; false (or an exception)
    // fails the preparation.
    virtual bool PreparaModuloComplemento() { return true; }
    // The form of the preparation's error line: most modules write "=Erro: ", a few
    // (the task module among them) "-Erro = ".
    virtual std::string_view FormaErroPreparacao() const { return "=Erro: "; }

    std::unique_ptr<TDataAux> FDataBase;
};
