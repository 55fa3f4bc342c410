// Lookups of people, companies and operations: rows of DADOS into the shared records.
// Every statement runs on the work query qryAux; a lookup that finds no row, fails or
// is refused because the work query is busy returns its empty result. A lookup that
// calls further lookups reads its columns first, since the next one replaces the result.
#include "foundation/UnitDataAux.h"

#include <algorithm>
#include <cctype>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"

namespace {

// Decimal text of an integer, for identifiers inlined unquoted into statement texts: 42 gives "42"
// and -1 gives "-1".
std::string Id(int valor) { return std::to_string(valor); }

// The joining word between two phone-function alternatives: only AND or OR may reach
// the statement.
bool CondicaoValida(const std::string& condicao) {
    // Only spaces are trimmed, and only at the two ends; a blank or empty text finds no start and
    // is refused before any substring is taken.
    const auto inicio = condicao.find_first_not_of(' ');
    if (inicio == std::string::npos) return false;
    // The length runs from the first to the last non-space: for "  or " the start is 2 and the
    // last is 3, so 3 - 2 + 1 = 2 characters, "or", which uppercases to "OR" and is accepted,
    // while "and 1=1" is refused as a whole.
    std::string palavra = condicao.substr(inicio, condicao.find_last_not_of(' ') - inicio + 1);
    for (char& c : palavra) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return palavra == "AND" || palavra == "OR";
}

// Runs a phone statement and lists its rows. Every number is normalised by the WhatsApp
// rule, whatever its stored type.
TAux::TPesFones FonesDaConsulta(TDataAux& aux, const std::string& FConsultaSQL) {
    // An empty list comes back when the statement fails, is refused while qryAux is busy, or finds
    // no row.
    TAux::TPesFones fones;
    AdicionaLog("-FConsultaSQL = " + FConsultaSQL + ";");
    // ConsultaAux with its defaults runs the statement on work query 1 (qryAux), which is why the
    // rows are read from qryAux below.
    if (!aux.ConsultaAux(FConsultaSQL) || aux.qryAux.IsEmpty()) return fones;
    AdicionaLog("-Prepara: Resultado;");
    // The stored phone type is never read: each row is added as fontipWhatsapp with the module's
    // default country and area codes, so TPesFonesAdd normalises every number the same way.
    for (aux.qryAux.First(); !aux.qryAux.Eof(); aux.qryAux.Next())
        TPesFonesAdd(fones, aux.qryAux.FieldByName("ID_PESFONE").AsInteger(),
                     aux.qryAux.FieldByName("ID_PESSOA").AsInteger(), aux.qryAux.FieldByName("NUMERO").AsString(),
                     aux.qryAux.FieldByName("REFERENCIA").AsString(), TAux::fontipWhatsapp, aux.FoneCodPaisPadrao(),
                     aux.FoneCodDDDPadrao());
    return fones;
}

// The phones of an operation's participant: a registered person's through
// `fonesDaPessoa`, else the participant phone kept with the operation.
template <typename FonesDaPessoa>
TAux::TPesFones FonesDoParticipante(TDataAux& aux, int FIdOperacao, FonesDaPessoa&& fonesDaPessoa) {
    // The caller's lookup for a registered person is passed in so that the type filter and the
    // function filter share this one path.
    TAux::TPesFones fones;
    AdicionaLog("-Verifica: Parâmetro(s);");
    // An identifier of zero or less gives the empty list without running any statement.
    if (FIdOperacao <= 0) return fones;
    AdicionaLog("-Verifica: Fones pessoa cadastrada;");
    if (!aux.ConsultaAux("SELECT ID_PARTICIPANTE FROM OPERACAO WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") ||
        aux.qryAux.IsEmpty())
        return fones;
    // The participant is copied into a local before the lookup runs, because that lookup replaces
    // qryAux's result. A positive participant's list is returned as it comes, even when empty:
    // there is no fallback to the operation's participant phone.
    if (const int participante = aux.qryAux.FieldByName("ID_PARTICIPANTE").AsInteger(); participante > 0)
        return fonesDaPessoa(participante);

    AdicionaLog("-Verifica: Fones pessoa não cadastrada;");
    // Reached only for a participant of zero or less, the case the header describes as not
    // registered.
    if (!aux.ConsultaAux("SELECT FONE FROM OPERACAO_PARTICIPANTE WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") ||
        aux.qryAux.IsEmpty())
        return fones;
    // A reference into qryAux's current row; it is read at once, before any other statement can
    // replace that row.
    const db::Field& fone = aux.qryAux.FieldByName("FONE");
    // The type or function filter does not apply to a participant that is not registered.
    if (!fone.IsNull() && OnlyNumber(fone.AsString()).size() > 8)
        TPesFonesAdd(fones, 0, 0, fone.AsString(), "", TAux::fontipWhatsapp, aux.FoneCodPaisPadrao(),
                     aux.FoneCodDDDPadrao());
    // The kept phone is added only when it has more than 8 digits: "(11) 9876-5432" has 10 and is
    // added, "9876-5432" has 8 and is skipped. It is added with phone and person identifiers 0 and
    // an empty reference.
    return fones;
}

} // namespace

// ---- Single values ----

std::string TDataAux::RazaoFromId(int FId) {
    // The first XNOME of the matching rows; failure, a busy work query and no row all give the
    // empty text.
    if (!ConsultaAux("SELECT XNOME FROM PESSOAS WHERE ID_PESSOA = " + Id(FId) + "; ") || qryAux.IsEmpty()) return {};
    return qryAux.FieldByName("XNOME").AsString();
}

std::string TDataAux::RazaoFromCNPJ(const std::string& FCNPJ) {
    // Only the digits of FCNPJ are compared, so "12.345/6-7" looks for the stored text "1234567";
    // a row stored with punctuation is not found.
    if (!ConsultaAux("SELECT XNOME FROM PESSOAS WHERE CNPJCPF = " + QuotedStr(OnlyNumber(FCNPJ)) + "; ") ||
        qryAux.IsEmpty())
        return {};
    return qryAux.FieldByName("XNOME").AsString();
}

int TDataAux::IdPessoaFromCNPJCPF(const std::string& FCNPJCPF) {
    // Unlike RazaoFromCNPJ, the text is compared as given, so punctuation must match the stored
    // form exactly.
    if (!ConsultaAux("SELECT ID_PESSOA FROM PESSOAS WHERE CNPJCPF = " + QuotedStr(FCNPJCPF) + "; ") || qryAux.IsEmpty())
        return 0;
    return qryAux.FieldByName("ID_PESSOA").AsInteger();
}

int TDataAux::IdPessoaFromRegistro(const std::string& FRegistro) {
    // The reverse of ApiWebTokenFromPessoa: the person whose registration holds this IDW_PESSOA
    // value.
    if (!ConsultaAux("SELECT ID_PESSOA FROM PESSOA_REGISTRO WHERE IDW_PESSOA = " + QuotedStr(FRegistro) + "; ") ||
        qryAux.IsEmpty())
        return 0;
    return qryAux.FieldByName("ID_PESSOA").AsInteger();
}

std::string TDataAux::ApiWebTokenFromPessoa(int FIdPessoa) {
    if (!ConsultaAux("SELECT IDW_PESSOA FROM PESSOA_REGISTRO WHERE ID_PESSOA = " + Id(FIdPessoa) + "; ") ||
        qryAux.IsEmpty())
        return {};
    // RegistraSegredo hands the value back and registers it as a secret, so the journal and the
    // log mask it wherever it appears later.
    return RegistraSegredo(qryAux.FieldByName("IDW_PESSOA").AsString());
}

TAux::TToken TDataAux::TokenFromAutomacao(int FIdPessoa) {
    TAux::TToken token;
    // Without a row the token keeps its empty fields; the IDW_PESSOA value becomes the token and
    // is registered as a secret like the other readers of that column.
    if (!ConsultaAux("SELECT * FROM AUTOMACAO_REGISTRO WHERE ID_PESSOA = " + Id(FIdPessoa) + "; ") || qryAux.IsEmpty())
        return token;
    token.IdPessoa = qryAux.FieldByName("ID_PESSOA").AsInteger();
    token.Token = RegistraSegredo(qryAux.FieldByName("IDW_PESSOA").AsString());
    token.Protocolo = qryAux.FieldByName("PROTOCOLO").AsString();
    return token;
}

TAux::TArquivo TDataAux::ArquivoFromNome(const std::string& FNomeArquivo) {
    TAux::TArquivo arquivo;
    if (!ConsultaAux("SELECT * FROM SISTEMA_ARQUIVOS WHERE ARQUIVO = " + QuotedStr(FNomeArquivo) + "; ") ||
        qryAux.IsEmpty())
        return arquivo;
    arquivo.Nome = qryAux.FieldByName("ARQUIVO").AsString();
    arquivo.Caminho = qryAux.FieldByName("DIRETORIO").AsString();
    arquivo.Versao = qryAux.FieldByName("VERSAO").AsString();
    const db::Field& dataHora = qryAux.FieldByName("DATAHORA");
    // A null DATAHORA takes the time of this call, so two calls on the same row can give different
    // values.
    arquivo.DataHora = dataHora.IsNull() ? platform::Now() : dataHora.AsDateTime();
    return arquivo;
}

std::string TDataAux::EmailFromPessoa(int FIdPessoa) {
    if (!ConsultaAux("SELECT EMAIL FROM PESSOA_EMAILS WHERE ID_PESSOA = " + Id(FIdPessoa) + "; ") || qryAux.IsEmpty())
        return {};
    return qryAux.FieldByName("EMAIL").AsString();
}

int TDataAux::IdEmpresaFromOperacao(int FIdOperacao) {
    // Zero or less is refused before any statement, unlike the person lookups above, which run the
    // statement for any identifier.
    if (FIdOperacao <= 0) return 0;
    if (!ConsultaAux("SELECT ID_EMITENTE FROM OPERACAO WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") ||
        qryAux.IsEmpty())
        return 0;
    // Fields(0) is the one column the statement selects.
    return qryAux.Fields(0).AsInteger();
}

int TDataAux::IdUsuarioFromOperacao(int FIdOperacao) {
    // Same guard and single-column read as IdEmpresaFromOperacao, on ID_USUARIO.
    if (FIdOperacao <= 0) return 0;
    if (!ConsultaAux("SELECT ID_USUARIO FROM OPERACAO WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") ||
        qryAux.IsEmpty())
        return 0;
    return qryAux.Fields(0).AsInteger();
}

// The seller is the operation's user.
int TDataAux::IdVendedorFromOperacao(int FIdOperacao) { return IdUsuarioFromOperacao(FIdOperacao); }

int TDataAux::IdPessoaFromOperacao(int FIdOperacao) {
    if (FIdOperacao <= 0) return 0;
    // Same guard and single-column read, on ID_PARTICIPANTE.
    if (!ConsultaAux("SELECT ID_PARTICIPANTE FROM OPERACAO WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") ||
        qryAux.IsEmpty())
        return 0;
    return qryAux.Fields(0).AsInteger();
}

std::string TDataAux::PesqFieldNameFromGridName(const std::string& FGridName, int FIdUsuario) {
    const std::string sql =
        "SELECT * FROM USUARIO_PESQUISA WHERE GRID_NAME = :GRID_NAME AND ID_PESSOA = :ID_PESSOA; ";
    // The text is placed on qryAux through ExecutaAux without running it; the parameters are bound
    // below and the statement only runs at Open.
    ExecutaAux(sql, false);
    // Still marked busy: the statement was refused and the query belongs to someone else.
    if (qryAux.Tag == 1 || qryAux.SQL() != sql) return {};
    qryAux.ParamByName("ID_PESSOA").SetAsInteger(FIdUsuario);
    qryAux.ParamByName("GRID_NAME").SetAsString(FGridName);
    // Opened directly rather than through ConsultaAux, so an error while opening is raised to the
    // caller instead of giving the empty text.
    qryAux.Open();
    // The first matching row's PESQ_FIELD; no row gives the empty text.
    return qryAux.IsEmpty() ? std::string() : qryAux.FieldByName("PESQ_FIELD").AsString();
}

// ---- Parts of a person ----

TAux::TPesEmitente TDataAux::PesEmitenteFromId(int FIdEmitente) {
    TAux::TPesEmitente emitente;
    if (!ConsultaAux("SELECT * FROM EMITENTES WHERE ID_PESSOA = " + Id(FIdEmitente) + "; ") || qryAux.IsEmpty())
        return emitente;
    // Regime is read as an integer as stored; nothing here maps it.
    emitente.Identificador = qryAux.FieldByName("ID_PESSOA").AsInteger();
    emitente.Regime = qryAux.FieldByName("REGIME").AsInteger();
    const db::Field& ativo = qryAux.FieldByName("ATIVO");
    // Inativo is 1 only for an ATIVO of exactly 0: a null ATIVO gives 0, and ATIVO 1 or 2 gives 0
    // too.
    emitente.Inativo = !ativo.IsNull() && ativo.AsInteger() == 0 ? 1 : 0;
    return emitente;
}

TAux::TPesCliente TDataAux::PesClienteFromId(int FIdCliente) {
    TAux::TPesCliente cliente;
    if (!ConsultaAux("SELECT * FROM CLIENTES WHERE ID_PESSOA = " + Id(FIdCliente) + "; ") || qryAux.IsEmpty())
        return cliente;
    cliente.Identificador = qryAux.FieldByName("ID_PESSOA").AsInteger();
    const db::Field& ativo = qryAux.FieldByName("ATIVO");
    // The same ATIVO rule as for an issuer: only a stored 0 marks the client inactive.
    cliente.Inativo = !ativo.IsNull() && ativo.AsInteger() == 0 ? 1 : 0;
    return cliente;
}

TAux::TPesUsuario TDataAux::PesUsuarioFromId(int FID_USUARIO) {
    TAux::TPesUsuario usuario;
    if (!ConsultaAux("SELECT * FROM USUARIOS WHERE ID_PESSOA = " + Id(FID_USUARIO) + "; ") || qryAux.IsEmpty())
        return usuario;
    // Only the login and the first and last access times are read from the user row.
    usuario.Identificador = qryAux.FieldByName("ID_PESSOA").AsInteger();
    usuario.Login = qryAux.FieldByName("LOGIN").AsString();
    usuario.PrimeiroAcesso = qryAux.FieldByName("FIRST_ACCESS").AsDateTime();
    usuario.UltimoAcesso = qryAux.FieldByName("LAST_ACCESS").AsDateTime();
    return usuario;
}

namespace {

// Reads the current row of any dataset with these columns; the person registration and the
// automation registration share it, and its IDW_PESSOA is registered as a secret.
TAux::TPesRegistro RegistroDaLinha(db::DataSet& linha) {
    TAux::TPesRegistro registro;
    registro.Identificador = linha.FieldByName("ID_PESSOA").AsInteger();
    registro.IdwPessoa = RegistraSegredo(linha.FieldByName("IDW_PESSOA").AsString());
    registro.Protocolo = linha.FieldByName("PROTOCOLO").AsString();
    registro.Solicitado = linha.FieldByName("SOLICITADO").AsDateTime();
    registro.Registrado = linha.FieldByName("REGISTRADO").AsDateTime();
    return registro;
}

} // namespace

// Failure, a busy work query and no row all give the default-built record.
TAux::TPesRegistro TDataAux::PesRegistroFromId(int FID_PESSOA) {
    if (!ConsultaAux("SELECT * FROM PESSOA_REGISTRO WHERE ID_PESSOA = " + Id(FID_PESSOA) + "; ") || qryAux.IsEmpty())
        return {};
    return RegistroDaLinha(qryAux);
}

// The same record read from AUTOMACAO_REGISTRO instead of PESSOA_REGISTRO.
TAux::TPesRegistro TDataAux::AutRegistroFromId(int FID_PESSOA) {
    if (!ConsultaAux("SELECT * FROM AUTOMACAO_REGISTRO WHERE ID_PESSOA = " + Id(FID_PESSOA) + "; ") ||
        qryAux.IsEmpty())
        return {};
    return RegistroDaLinha(qryAux);
}

TAux::TEstado TDataAux::EstadoFromCodigo(int FIdEstado) {
    TAux::TEstado estado;
    // The state is read from the first city row whose CUF matches, so a code no city carries gives
    // the empty record.
    if (!ConsultaAux("SELECT * FROM CIDADES WHERE CUF = " + Id(FIdEstado) + "; ") || qryAux.IsEmpty()) return estado;
    estado.IdEstado = qryAux.FieldByName("CUF").AsInteger();
    estado.Estado = qryAux.FieldByName("UF").AsString();
    // The one UF abbreviation fills both Estado and UF.
    estado.UF = estado.Estado;
    return estado;
}

TAux::TMunicipio TDataAux::MunicipioFromCodigo(int FIdMunicipio) {
    TAux::TMunicipio municipio;
    if (!ConsultaAux("SELECT * FROM CIDADES WHERE CMUN = " + Id(FIdMunicipio) + "; ") || qryAux.IsEmpty())
        return municipio;
    municipio.IdMunicipio = qryAux.FieldByName("CMUN").AsInteger();
    municipio.Municipio = qryAux.FieldByName("XMUN").AsString();
    // The state code is kept in a local because EstadoFromCodigo replaces qryAux's result.
    const int estado = qryAux.FieldByName("CUF").AsInteger();
    municipio.Estado = EstadoFromCodigo(estado);
    return municipio;
}

TAux::TPais TDataAux::PaisFromCodigo(int FIdPais) {
    TAux::TPais pais;
    // A missing country code leaves IdPais 0 and the name empty.
    if (!ConsultaAux("SELECT * FROM PAISES WHERE CPAIS = " + Id(FIdPais) + "; ") || qryAux.IsEmpty()) return pais;
    pais.IdPais = qryAux.FieldByName("CPAIS").AsInteger();
    pais.Pais = qryAux.FieldByName("XPAIS").AsString();
    return pais;
}

TAux::TEnderecos TDataAux::EnderecosFromPessoa(int FIdPessoa) {
    TAux::TEnderecos enderecos;
    if (!ConsultaAux("SELECT * FROM PESSOAS WHERE ID_PESSOA = " + Id(FIdPessoa) + "; ") || qryAux.IsEmpty())
        return enderecos;
    // Every column is read into locals first: MunicipioFromCodigo runs two statements and
    // PaisFromCodigo one, all on qryAux, and each replaces this row.
    const int municipio = qryAux.FieldByName("CMUN").AsInteger();
    const int pais = qryAux.FieldByName("CPAIS").AsInteger();
    const std::string logradouro = qryAux.FieldByName("XLGR").AsString();
    const std::string numero = qryAux.FieldByName("NRO").AsString();
    const std::string complemento = qryAux.FieldByName("XCPL").AsString();
    const std::string bairro = qryAux.FieldByName("XBAIRRO").AsString();
    // The one address is added with address identifier 0, since it comes from the person's row
    // rather than an address table; a failed city or country lookup leaves that part empty.
    TEnderecosAdd(enderecos, 0, FIdPessoa, MunicipioFromCodigo(municipio), PaisFromCodigo(pais), logradouro, numero,
                  complemento, bairro);
    return enderecos;
}

TAux::TPesEmails TDataAux::EmailsFromPessoa(int FIdPessoa) {
    TAux::TPesEmails emails;
    // Without an IsEmpty check an empty result still works: First lands on Eof and the loop adds
    // nothing.
    if (!ConsultaAux("SELECT * FROM PESSOA_EMAILS WHERE ID_PESSOA = " + Id(FIdPessoa) + "; ")) return emails;
    for (qryAux.First(); !qryAux.Eof(); qryAux.Next())
        TPesEmailsAdd(emails, qryAux.FieldByName("ID_PESEMAIL").AsInteger(), qryAux.FieldByName("ID_PESSOA").AsInteger(),
                      qryAux.FieldByName("EMAIL").AsString(), qryAux.FieldByName("REFERENCIA").AsString());
    return emails;
}

TAux::TPessoa TDataAux::PessoaFromId(int FID_PESSOA) {
    TAux::TPessoa pessoa;
    // Without a row the record stays empty and none of the part lookups below run.
    if (!ConsultaAux("SELECT * FROM PESSOAS WHERE ID_PESSOA = " + Id(FID_PESSOA) + "; ") || qryAux.IsEmpty())
        return pessoa;
    pessoa.Identificador = qryAux.FieldByName("ID_PESSOA").AsInteger();
    pessoa.Nome = qryAux.FieldByName("XNOME").AsString();
    pessoa.Fantasia = qryAux.FieldByName("XFANT").AsString();
    pessoa.CNPJCPF = qryAux.FieldByName("CNPJCPF").AsString();
    pessoa.IE = qryAux.FieldByName("IE").AsString();
    pessoa.ProdutorRural = qryAux.FieldByName("PRODUTORRURAL").AsInteger();

    // The person's own columns are all read above, because each of the eight part lookups here
    // replaces qryAux's result; a part that fails or finds nothing stays empty without stopping
    // the rest.
    pessoa.Enderecos = EnderecosFromPessoa(pessoa.Identificador);
    // An empty set of types adds no type condition, so every phone of the person is listed.
    pessoa.Telefones = FonesFromPessoa(pessoa.Identificador, TAux::TFoneTipoOptions{});
    pessoa.Emails = EmailsFromPessoa(pessoa.Identificador);
    pessoa.Emitente = PesEmitenteFromId(pessoa.Identificador);
    pessoa.Cliente = PesClienteFromId(pessoa.Identificador);
    pessoa.Usuario = PesUsuarioFromId(pessoa.Identificador);
    pessoa.Registro = PesRegistroFromId(pessoa.Identificador);
    pessoa.AutRegistro = AutRegistroFromId(pessoa.Identificador);
    return pessoa;
}

// ---- Phones ----

TAux::TPesFones TDataAux::FonesFromPessoa(int FIdPessoa, const TAux::TFoneTipoOptions& FFoneTipoOptions) {
    TAux::TPesFones fones;
    AdicionaLog("DataAux.FonesFromPessoa:");
    AdicionaLog("-FIdPessoa = " + Id(FIdPessoa) + ";");
    AdicionaLog("-Verifica parâmetro(s);");
    // An identifier of zero or less skips the statement and returns the empty list.
    if (FIdPessoa > 0) {
        AdicionaLog("-Executa: Pesquisa relação de telefone(s);");
        std::string sql =
            "SELECT * FROM PESSOA_FONES WHERE (ID_PESFONE IS NOT NULL) AND (ID_PESSOA = " + Id(FIdPessoa) + ") ";
        if (!FFoneTipoOptions.empty()) {
            // For types 1 and 3 the text becomes "AND ( (TIPOF = -1) OR (TIPOF = 1) OR (TIPOF = 3)
            // ) ", so every chosen type can start with OR.
            sql += "AND ( (TIPOF = -1) ";  // opens the chain of alternatives
            for (const TAux::TFoneTipo tipo : FFoneTipoOptions) sql += "OR (TIPOF = " + Id(tipo) + ") ";
            sql += ") ";
        }
        // ORDER BY ORDEM keeps the phones in their stored order.
        fones = FonesDaConsulta(*this, sql + "ORDER BY ORDEM; ");
    }
    AdicionaLog("DataAux.FonesFromPessoa;");
    return fones;
}

TAux::TPesFones TDataAux::FonesFromPessoa(int FIdPessoa, const TAux::TFoneFuncaoOptions& FFoneFuncaoOptions,
                                          const std::string& FFuncaoCondicao) {
    TAux::TPesFones fones;
    AdicionaLog("DataAux.FonesFromPessoa:");
    AdicionaLog("-FIdPessoa = " + Id(FIdPessoa) + ";");
    AdicionaLog("-FFuncaoCondicao = " + FFuncaoCondicao + ";");
    AdicionaLog("-Verifica parâmetro(s);");
    // The condition joins two alternatives inside the statement: only AND or OR may.
    const bool condicaoAceita = FFoneFuncaoOptions.size() < 2 || CondicaoValida(FFuncaoCondicao);
    if (!condicaoAceita) AdicionaLog("=Condição inválida: " + FFuncaoCondicao + ";");
    if (FIdPessoa > 0 && condicaoAceita) {
        AdicionaLog("-Prepara: Parâmetro(s) em string;");
        std::vector<std::string> codigos;
        // Each function becomes its text code through FoneFuncaoToString, in the set's order.
        for (const TAux::TFoneFuncao funcao : FFoneFuncaoOptions) codigos.push_back(FoneFuncaoToString(funcao));

        AdicionaLog("-Executa: Pesquisa relação de telefone(s);");
        std::string sql =
            "SELECT * FROM PESSOA_FONES WHERE (ID_PESFONE IS NOT NULL) AND (ID_PESSOA = " + Id(FIdPessoa) + ") ";
        if (!codigos.empty()) {
            sql += "AND (";
            for (std::size_t i = 0; i < codigos.size(); ++i) {
                // The joining word goes in exactly as given, spaces included: codes A and B with
                // "OR" build "AND ( (FUNCAO LIKE '%A%')  OR (FUNCAO LIKE '%B%') ) ".
                if (i > 0) sql += " " + FFuncaoCondicao;
                // The code may sit anywhere in FUNCAO, which can hold several codes; the pattern
                // is quoted with QuotedStr.
                sql += " (FUNCAO LIKE " + QuotedStr("%" + codigos[i] + "%") + ") ";
            }
            sql += ") ";
        }
        fones = FonesDaConsulta(*this, sql + "ORDER BY ORDEM; ");
    }
    AdicionaLog("DataAux.FonesFromPessoa;");
    return fones;
}

TAux::TPesFones TDataAux::FonesFromOperacaoPessoa(int FIdOperacao, const TAux::TFoneTipoOptions& FFoneTipoOptions) {
    AdicionaLog("DataAux.FonesFromOperacaoPessoa:");
    AdicionaLog("-FIdOperacao = " + Id(FIdOperacao) + ";");
    // The lambda captures the options by reference; it runs inside this call, while they are
    // alive.
    auto fones = FonesDoParticipante(*this, FIdOperacao, [&](int pessoa) { return FonesFromPessoa(pessoa, FFoneTipoOptions); });
    AdicionaLog("DataAux.FonesFromOperacaoPessoa;");
    return fones;
}

TAux::TPesFones TDataAux::FonesFromOperacaoPessoa(int FIdOperacao, const TAux::TFoneFuncaoOptions& FFoneFuncaoOptions,
                                                  const std::string& FFuncaoCondicao) {
    AdicionaLog("DataAux.FonesFromOperacaoPessoa:");
    AdicionaLog("-FIdOperacao = " + Id(FIdOperacao) + ";");
    AdicionaLog("-FFuncaoCondicao = " + FFuncaoCondicao + ";");
    // Same participant path, forwarding both the functions and their joining word, which
    // FonesFromPessoa checks.
    auto fones = FonesDoParticipante(
        *this, FIdOperacao, [&](int pessoa) { return FonesFromPessoa(pessoa, FFoneFuncaoOptions, FFuncaoCondicao); });
    AdicionaLog("DataAux.FonesFromOperacaoPessoa;");
    return fones;
}

// ---- Operations ----

TAux::TOperacao TDataAux::OperacaoFromId(int FIdOperacao, int FIdPedVenda) {
    TAux::TOperacao operacao;
    AdicionaLog("-Identificador da operação = " + Id(FIdOperacao) + ";");
    AdicionaLog("-Identificador do pedido de venda = " + Id(FIdPedVenda) + ";");
    // An identifier of zero or less returns the empty record before any statement.
    if (FIdOperacao <= 0) {
        AdicionaLog("-Identificador da operação não pode ser 0(Zero);");
        return operacao;
    }
    if (!ConsultaAux("SELECT * FROM OPERACAO WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") || qryAux.IsEmpty()) {
        AdicionaLog("-Operação não encontrada. Id. da operação = " + Id(FIdOperacao) + ";");
        return operacao;
    }
    // The related identifiers are kept in locals because the nested lookups below all replace
    // qryAux's result.
    const int natureza = qryAux.FieldByName("ID_NATUREZA").AsInteger();
    const int emitente = qryAux.FieldByName("ID_EMITENTE").AsInteger();
    const int participante = qryAux.FieldByName("ID_PARTICIPANTE").AsInteger();
    const int usuario = qryAux.FieldByName("ID_USUARIO").AsInteger();
    const int equipamento = qryAux.FieldByName("ID_EQUIPAMENTO").AsInteger();
    operacao.IdOperacao = qryAux.FieldByName("ID_OPERACAO").AsInteger();
    operacao.Numero = qryAux.FieldByName("NUMERO").AsInteger();
    operacao.Data = qryAux.FieldByName("DATAHORA").AsDateTime();
    // Data and Hora hold the same DATAHORA value.
    operacao.Hora = operacao.Data;

    // Each nested lookup is complete in itself: the three PessoaFromId calls alone run about nine
    // statements each.
    operacao.Natureza = NaturezaFromId(natureza);
    operacao.Emitente = PessoaFromId(emitente);
    operacao.Pessoa = PessoaFromId(participante);
    operacao.Usuario = PessoaFromId(usuario);
    operacao.Equipamento = EquipamentoPCFromId(equipamento);

    // The totals are queried only after the nested lookups, so this result is not overwritten
    // before it is read. Without a totals row the values stay 0 and no sales order is looked up,
    // even when one exists.
    if (ConsultaAux("SELECT * FROM OPERACAO_TOTAL WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") && !qryAux.IsEmpty()) {
        operacao.VlrMercadorias = qryAux.FieldByName("V_MERCADORIA").AsFloat();
        operacao.VlrServicos = qryAux.FieldByName("V_SERVICO").AsFloat();
        operacao.VlrFrete = qryAux.FieldByName("V_FRETE").AsFloat();
        operacao.VlrSeguro = qryAux.FieldByName("V_SEGURO").AsFloat();
        operacao.VlrOutros = qryAux.FieldByName("V_OUTROS").AsFloat();
        operacao.VlrDescAcre = qryAux.FieldByName("V_DESCACRE").AsFloat();
        operacao.VlrOperacao = qryAux.FieldByName("V_OPERACAO").AsFloat();
        operacao.PedidoVenda = PedVendaFromId(FIdPedVenda, FIdOperacao);
    }
    return operacao;
}

TAux::TPedVenda TDataAux::PedVendaFromId(int FIdPedVenda, int FIdOperacao) {
    TAux::TPedVenda pedido;
    AdicionaLog("-Identificador do pedido de venda = " + Id(FIdPedVenda) + ";");
    AdicionaLog("-Identificador da operação = " + Id(FIdOperacao) + ";");
    if (FIdPedVenda <= 0 && FIdOperacao <= 0) {
        AdicionaLog("-Identificadores não podem ser igual à 0(Zero);");
        return pedido;
    }
    // Short-circuiting skips the lookup by order for an order identifier of zero or less. For (7,
    // 15) with no order 7 the search falls back to operation 15; (0, 15) searches by operation 15
    // straight away.
    bool encontrado = FIdPedVenda > 0 &&
                      ConsultaAux("SELECT * FROM PEDIDO_DE_VENDA WHERE ID_PEDIDO = " + Id(FIdPedVenda) + "; ") &&
                      !qryAux.IsEmpty();
    if (!encontrado && FIdOperacao > 0)
        encontrado = ConsultaAux("SELECT * FROM PEDIDO_DE_VENDA WHERE ID_OPERACAO = " + Id(FIdOperacao) + "; ") &&
                     !qryAux.IsEmpty();
    if (!encontrado) {
        AdicionaLog("-Pedido de venda não encontrado. Id. do pedido = " + Id(FIdPedVenda) +
                    ", Id. da operação = " + Id(FIdOperacao) + ";");
        return pedido;
    }
    // Read from whichever of the two statements found the row; both select the same table.
    pedido.IdPedido = qryAux.FieldByName("ID_PEDIDO").AsInteger();
    pedido.IdOperacao = qryAux.FieldByName("ID_OPERACAO").AsInteger();
    pedido.Numero = qryAux.FieldByName("NUMERO").AsInteger();
    pedido.Data = qryAux.FieldByName("DH_ABERTURA").AsDateTime();
    // Hora repeats the opening date-time, as in OperacaoFromId.
    pedido.Hora = pedido.Data;
    return pedido;
}

TAux::TEstNatureza TDataAux::NaturezaFromId(int FIdNatureza) {
    TAux::TEstNatureza natureza;
    AdicionaLog("-Identificador da natureza = " + Id(FIdNatureza) + ";");
    if (FIdNatureza <= 0) {
        AdicionaLog("-Identificador da natureza inválido;");
        return natureza;
    }
    if (!ConsultaAux("SELECT * FROM FISCAL_NATUREZAS WHERE ID_NATUREZA = " + Id(FIdNatureza) + "; ") ||
        qryAux.IsEmpty()) {
        AdicionaLog("-Natureza de operação não encontrada;");
        return natureza;
    }
    natureza.IdNatureza = qryAux.FieldByName("ID_NATUREZA").AsInteger();
    // TP_OPERACAO is cut to a short as stored, with no range check.
    natureza.TpOperacao = static_cast<short>(qryAux.FieldByName("TP_OPERACAO").AsInteger());
    natureza.Descricao = qryAux.FieldByName("DESCRICAO").AsString();
    natureza.DescrAdic = qryAux.FieldByName("DESCRICAO_COMPL").AsString();
    natureza.CFOPD = qryAux.FieldByName("CFOPD").AsString();
    natureza.CFOPF = qryAux.FieldByName("CFOPF").AsString();
    natureza.CFOPE = qryAux.FieldByName("CFOPE").AsString();
    natureza.IdNatDevol = qryAux.FieldByName("ID_NATUREZA_DEVOLUCAO").AsInteger();
    natureza.IdTaxaICMS = qryAux.FieldByName("ID_TAXAICMS").AsInteger();
    natureza.Observacao = qryAux.FieldByName("INFO_ADD").AsString();
    // The three flags are true only for a stored 1; null, 0 and any other value give false.
    natureza.Estoque = qryAux.FieldByName("ESTOQUE").AsInteger() == 1;
    natureza.Financeiro = qryAux.FieldByName("FINANCEIRO").AsInteger() == 1;
    natureza.Ativa = qryAux.FieldByName("ATIVO").AsInteger() == 1;
    return natureza;
}

TAux::TPermissaoVerif TDataAux::PermissaoVerificadaFromId(int FID_PERMVERIF) {
    TAux::TPermissaoVerif permissao;
    // Zero or less returns the empty record before any statement.
    if (FID_PERMVERIF <= 0) return permissao;
    if (!ConsultaAux("SELECT * FROM USUARIO_PERMISSAO_VERIFICADA WHERE ID_PERMVERIF = " + Id(FID_PERMVERIF) + "; ") ||
        qryAux.IsEmpty())
        return permissao;
    permissao.IdPermVerif = qryAux.FieldByName("ID_PERMVERIF").AsInteger();
    permissao.IdPermissao = qryAux.FieldByName("ID_PERMISSAO").AsInteger();
    permissao.DataHora = qryAux.FieldByName("DATAHORA").AsDateTime();
    permissao.IdOperItem = qryAux.FieldByName("ID_OPERITEM").AsInteger();
    // The related identifiers are kept in locals before the nested lookups replace qryAux's
    // result.
    const int usuario = qryAux.FieldByName("ID_USUARIO").AsInteger();
    const int equipamento = qryAux.FieldByName("ID_EQUIPAMENTO").AsInteger();
    const int operacao = qryAux.FieldByName("ID_OPERACAO").AsInteger();

    // The issuer is always person 1, not a column of this row.
    permissao.Emitente = PessoaFromId(1);
    permissao.Usuario = PessoaFromId(usuario);
    permissao.Equipamento = EquipamentoPCFromId(equipamento);
    // The operation is loaded without a sales-order identifier, so its order is found only through
    // the operation, and only when it has a totals row.
    permissao.Operacao = OperacaoFromId(operacao, 0);
    return permissao;
}

TAux::TPermissaoConced TDataAux::PermissaoConcedidaFromId(int FID_PERMCONCED) {
    TAux::TPermissaoConced permissao;
    if (FID_PERMCONCED <= 0) return permissao;
    if (!ConsultaAux("SELECT * FROM USUARIO_PERMISSOES_CONCEDIDAS WHERE ID_PERMCONCED = " + Id(FID_PERMCONCED) +
                     "; ") ||
        qryAux.IsEmpty())
        return permissao;
    permissao.IdPermConced = qryAux.FieldByName("ID_PERMCONCED").AsInteger();
    permissao.IdPermissao = qryAux.FieldByName("ID_PERMISSAO").AsInteger();
    permissao.DataHora = qryAux.FieldByName("DATAHORA").AsDateTime();
    permissao.Adicionada = qryAux.FieldByName("ADICIONADA").AsInteger();
    permissao.IdOperItem = qryAux.FieldByName("ID_OPERITEM").AsInteger();
    // The granting row's ID_PESSOA is the user; ID_LOGIN is loaded as a full person too.
    const int usuario = qryAux.FieldByName("ID_PESSOA").AsInteger();
    const int login = qryAux.FieldByName("ID_LOGIN").AsInteger();
    const int equipamento = qryAux.FieldByName("ID_EQUIPAMENTO").AsInteger();
    const int operacao = qryAux.FieldByName("ID_OPERACAO").AsInteger();

    // As for verified permissions, the issuer is always person 1.
    permissao.Emitente = PessoaFromId(1);
    permissao.Usuario = PessoaFromId(usuario);
    permissao.Login = PessoaFromId(login);
    permissao.Equipamento = EquipamentoPCFromId(equipamento);
    permissao.Operacao = OperacaoFromId(operacao, 0);
    return permissao;
}

TAux::TEstoque TDataAux::EstoqueFromQuery(db::DataSet& FQUERY) {
    TAux::TEstoque estoque;
    // An empty dataset returns the empty list without moving it.
    if (FQUERY.IsEmpty()) return estoque;
    // One time stamp is taken for every product, so all of them carry the same DataHora.
    const platform::TDateTime agora = platform::Now();
    // The walk starts from First whatever the caller's position and leaves the dataset on Eof.
    for (FQUERY.First(); !FQUERY.Eof(); FQUERY.Next()) {
        TAux::TEstProduto produto;
        produto.IdProduto = FQUERY.FieldByName("ID_PRODUTO").AsInteger();
        produto.DataHora = agora;
        produto.Nome = FQUERY.FieldByName("PRODUTO").AsString();
        produto.Un = FQUERY.FieldByName("UN").AsString();
        produto.VlrCusto = FQUERY.FieldByName("PRC_CUSTO").AsFloat();
        produto.VlrPreco = FQUERY.FieldByName("PRC_VENDA").AsFloat();
        produto.QtdEstoque = FQUERY.FieldByName("QTD_ESTOQUE").AsFloat();
        produto.QtdDisponivel = FQUERY.FieldByName("QTD_DISPONIVEL").AsFloat();
        produto.Registro = FQUERY.FieldByName("CADASTRO").AsDateTime();
        TEstoqueAdd(estoque, produto);
    }
    // The company is looked up once, after the walk, and copied into every product; its statements
    // run on qryAux, not on the caller's dataset.
    const TAux::TPessoa empresa = PessoaFromId(1);
    for (auto& produto : estoque) produto.Emitente = empresa;
    return estoque;
}
