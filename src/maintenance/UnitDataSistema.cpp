#include "maintenance/UnitDataSistema.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "db/Transaction.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"
#include "platform/FileIO.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

namespace {

nlohmann::json LeFaturas(const std::string& FJson) {
    nlohmann::json faturas = platform::ParseJson(FJson);
    if (!faturas.is_array()) throw std::runtime_error("A lista de faturas não é um array JSON");
    return faturas;
}

const nlohmann::json& Membro(const nlohmann::json& fatura, const char* chave, std::size_t posicao) {
    const auto valor = fatura.find(chave);
    if (valor == fatura.end())
        throw std::runtime_error("Fatura " + std::to_string(posicao) + " sem \"" + chave + "\"");
    return *valor;
}

std::string Texto(const nlohmann::json& fatura, const char* chave, std::size_t posicao) {
    const nlohmann::json& valor = Membro(fatura, chave, posicao);
    if (valor.is_string()) return valor.get<std::string>();
    if (valor.is_number()) return valor.dump();
    throw std::runtime_error("Fatura " + std::to_string(posicao) + ": \"" + chave + "\" não é um texto");
}

double Valor(const nlohmann::json& fatura, const char* chave, std::size_t posicao) {
    const nlohmann::json& valor = Membro(fatura, chave, posicao);
    if (!valor.is_number())
        throw std::runtime_error("Fatura " + std::to_string(posicao) + ": \"" + chave + "\" não é um número");
    return valor.get<double>();
}

// An ISO 8601 date, with or without its time, as written: the offset ("Z", "-03:00") is
// not applied, so the due date stays the calendar day the vendor wrote whatever zone it
// was written in.
platform::TDateTime DataIso(const std::string& texto, std::size_t posicao) {
    static const std::regex iso(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?$)");
    std::smatch partes;
    const auto numero = [&](int i) { return partes[i].matched ? std::stoi(partes[i].str()) : 0; };
    // The longest date of this form has 35 characters; a longer text never reaches the
    // matcher, whose backtracking grows with the text.
    if (texto.size() <= 40 && std::regex_match(texto, partes, iso)) {
        const int ano = numero(1), mes = numero(2), dia = numero(3);
        const int hora = numero(4), minuto = numero(5), segundo = numero(6);
        const int milissegundo = partes[7].matched ? std::stoi((partes[7].str() + "00").substr(0, 3)) : 0;
        if (mes >= 1 && mes <= 12 && dia >= 1 && hora <= 23 && minuto <= 59 && segundo <= 59) {
            const platform::TDateTime data = platform::EncodeDateTime(ano, mes, dia, hora, minuto, segundo, milissegundo);
            const platform::DateParts lida = platform::DecodeDate(data);
            if (lida.day == dia && lida.month == mes) return data;  // 31/02 rolls over: not a date
        }
    }
    throw std::runtime_error("Fatura " + std::to_string(posicao) + ": \"vencimento\" não é uma data ISO 8601 (" +
                             texto.substr(0, 40) + ")");
}

bool EmBranco(const std::string& texto) { return platform::Trim(texto).empty(); }

} // namespace

TDataSistema::TDataSistema() : TDataModulo("DataSistema") {
    QryAviso.SetSQL("SELECT * FROM SISTEMA_AVISO WHERE ID_AVISO IS NULL;");
    CdsAviso.SetProvider(&QryAviso, {"ID_AVISO"});
}

TDataSistema::~TDataSistema() = default;

std::unique_ptr<TDataClientBrelixDW> TDataSistema::ClienteNuvem() {
    auto cliente = std::make_unique<TDataClientBrelixDW>();
    // A client whose preparation failed refuses its calls with the reason logged.
    cliente->PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                           QryXmlDB.GetConnection());
    return cliente;
}

// ---- User notices ----

bool TDataSistema::RegistraAviso(int& FIdAviso, int FIdUsuario, const std::string& FAssunto,
                                 const std::string& FMensagem, platform::TDateTime /*FDataHora*/) {
    AdicionaLog("RegistraAviso:");
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        if (FIdUsuario <= 0) {
            AdicionaLog("=Destinatário do aviso não informado;");
        } else {
            if (FIdAviso <= 0) FIdAviso = FDataBase->NovoID("GEN_ID_AVISO", 1);
            if (Consulta(CdsAviso, QryAviso,
                         "SELECT * FROM SISTEMA_AVISO WHERE ID_AVISO = " + std::to_string(FIdAviso) + "; ")) {
                CdsAviso.Append();
                CdsAviso.FieldByName("ID_AVISO").SetAsInteger(FIdAviso);
                CdsAviso.FieldByName("ID_USUARIO").SetAsInteger(FIdUsuario);
                db::Field& assunto = CdsAviso.FieldByName("ASSUNTO");
                assunto.SetAsString(platform::Utf8Left(FAssunto, static_cast<std::size_t>(assunto.Size())));
                db::Field& mensagem = CdsAviso.FieldByName("MENSAGEM");
                mensagem.SetAsString(platform::Utf8Left(FMensagem, static_cast<std::size_t>(mensagem.Size())));
                CdsAviso.FieldByName("DATAHORA").SetAsDateTime(platform::Now());
                CdsAviso.Post();
                if (AplicaAtualizacoes(CdsAviso)) {
                    AdicionaLog("RegistraAviso = OK");
                    resultado = true;
                } else {
                    AdicionaLog("=Erro: " + FReconcile + ";");
                }
            }
        }
    } catch (...) {
        AdicionaLog("RegistraAviso;");
        throw;
    }
    AdicionaLog("RegistraAviso;");
    return resultado;
}

// ---- Vendor invoices ----

bool TDataSistema::VerificaRegistroFaturas() {
    AdicionaLog("VerificaRegistroFaturas:");
    bool resultado = false;
    std::string json;
    if (!ClienteNuvem()->ConsultaFaturasEmpresa(json)) {
        AdicionaLog("-Não foi possível executar a consulta de faturas;");
    } else if (!GravaRegistroFaturas(json)) {
        AdicionaLog("-Não foi possível registrar os dados consultados;");
    } else {
        AdicionaLog("-VerificaRegistroFaturas = OK;");
        resultado = true;
    }
    AdicionaLog("VerificaRegistroFaturas;");
    return resultado;
}

bool TDataSistema::GravaRegistroFaturas(const std::string& FJson) {
    AdicionaLog("GravaRegistroFaturas:");
    AdicionaLog("-FJson = " + ValorLog(FJson) + ";");
    static const std::string kGrava =
        "UPDATE OR INSERT INTO REGISTRO_FATURA (IDW_REGFATURA,IDENTIFICACAO,DESCRICAO,SITUACAO,VENCIMENTO,VLR_CONTA) "
        "VALUES (:IDW_REGFATURA,:IDENTIFICACAO,:DESCRICAO,:SITUACAO,:VENCIMENTO,:VLR_CONTA) "
        "MATCHING (IDW_REGFATURA); ";
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        const nlohmann::json faturas = LeFaturas(FJson);
        db::SQLQuery& qryAux = FDataBase->qryAux;
        // The table is the list or stays as it was: removal and every invoice together.
        db::TransactionScope transacao(*qryAux.GetConnection());
        if (!FDataBase->ExecutaAux("DELETE FROM REGISTRO_FATURA; "))
            throw std::runtime_error("Faturas anteriores não removidas");
        std::size_t posicao = 0;
        for (const nlohmann::json& fatura : faturas) {
            ++posicao;
            if (!fatura.is_object())
                throw std::runtime_error("Fatura " + std::to_string(posicao) + " não é um objeto JSON");
            FDataBase->ExecutaAux(kGrava, false);
            if (qryAux.Tag == 1 || qryAux.SQL() != kGrava) throw std::runtime_error("Fatura não registrada");
            qryAux.ParamByName("IDW_REGFATURA").SetAsString(Texto(fatura, "idwFatura", posicao));
            qryAux.ParamByName("IDENTIFICACAO").SetAsString(Texto(fatura, "identificacao", posicao));
            qryAux.ParamByName("DESCRICAO").SetAsString(Texto(fatura, "descricao", posicao));
            qryAux.ParamByName("SITUACAO").SetAsString(Texto(fatura, "situacao", posicao));
            qryAux.ParamByName("VENCIMENTO").SetAsDateTime(DataIso(Texto(fatura, "vencimento", posicao), posicao));
            qryAux.ParamByName("VLR_CONTA").SetAsFloat(Valor(fatura, "valor", posicao));
            qryAux.ExecSQL();
        }
        transacao.Commit();
        AdicionaLog("GravaRegistroFaturas = OK;");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(ValorLog(e.what()));
    }
    AdicionaLog("GravaRegistroFaturas;");
    return resultado;
}

bool TDataSistema::BaixaDocumentoFatura(const std::string& FIdwRegFatura, std::string& FLocal) {
    AdicionaLog("BaixaDocumentoFatura:");
    AdicionaLog("-FIdwRegFatura = " + ValorLog(FIdwRegFatura) + ";");
    AdicionaLog("-FLocal = " + FLocal + ";");
    bool resultado = false;
    try {
        std::string documento;
        if (!ClienteNuvem()->BaixaDocumentoFatura(FIdwRegFatura, documento)) {
            AdicionaLog("-Não foi possível executar a impressao da fatura;");
        } else {
            if (EmBranco(FLocal)) {
                // The program's own default place: made when it is missing.
                const std::string pasta = PastaUsuarioDownloads();
                std::error_code erro;
                platform::CreateFolders(pasta, erro);
                if (erro) throw std::filesystem::filesystem_error("Não foi possível criar a pasta", pasta, erro);
                FLocal = pasta + "Fatura" + platform::FormatDateTime("yyyyMMddhhmmsszzz", platform::Now()) + ".pdf";
            }
            platform::WriteWholeFile(FLocal, documento, platform::FileAccess::OwnerAndGroup);
            AdicionaLog("-BaixaDocumentoFatura = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("BaixaDocumentoFatura;");
    return resultado;
}
