#include "messaging/UnitDataClientWhatsapp.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "db/Transaction.h"
#include "foundation/UnitDataOne.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsappGW.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

constexpr int kEmpresa = 1;
constexpr std::size_t kTamanhoFoneCompleto = 12;  // country, area code and 8 digits
constexpr int kIntervaloEnvioMs = 100;

// A value that must not be stored: the refusal's log line.
class TRecusa : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Trim(const std::string& texto) { return std::string(platform::Trim(texto)); }

std::size_t Caracteres(std::string_view texto) {
    std::size_t total = 0;
    for (const unsigned char c : texto)
        if ((c & 0xC0) != 0x80) ++total;
    return total;
}

// A number, a path: a cut value would reach someone else or name another file.
void GravaInteiro(db::Field& campo, const std::string& valor, const std::string& recusa) {
    if (campo.Size() > 0 && Caracteres(valor) > static_cast<std::size_t>(campo.Size())) throw TRecusa(recusa);
    campo.SetAsString(valor);
}

// A name shown with a file keeps what its column holds.
void GravaCortado(db::Field& campo, const std::string& valor) {
    std::string cortado;
    std::size_t caracteres = 0;
    for (const unsigned char c : valor) {
        if ((c & 0xC0) != 0x80 && campo.Size() > 0 && ++caracteres > static_cast<std::size_t>(campo.Size())) break;
        cortado.push_back(static_cast<char>(c));
    }
    campo.SetAsString(cortado);
}

void Aplica(db::ClientDataSet& cds) {
    if (!AplicaAtualizacoes(cds)) throw db::DatabaseError(FReconcile);
}

// Opens the set empty, ready for an append.
void AbreVazio(db::ClientDataSet& cds, db::FDQuery& qry, const std::string& tabela) {
    if (!Consulta(cds, qry, "SELECT * FROM " + tabela + " WHERE ID_WHATSAPPMSG IS NULL;"))
        throw db::DatabaseError("Não foi possível abrir " + tabela);
}

} // namespace

bool ConsultaMensagensPendentes(TDataAux& FDataBase) {
    const std::string sql = "SELECT ID_WHATSAPPMSG FROM WHATSAPP_MENSAGEM WHERE (ENVIADO <> 1) AND (DATAHORA > :CORTE) "
                            "ORDER BY DATAHORA; ";
    FDataBase.ConsultaAux(sql, false);
    // Still marked busy or not loaded: the query belongs to someone else, and said so.
    if (FDataBase.qryAux.Tag == 1 || FDataBase.qryAux.SQL() != sql) return false;
    // Registration times come from the program's clock, so the window does too.
    FDataBase.qryAux.ParamByName("CORTE").SetAsDateTime(platform::IncSecond(platform::Now(), -24 * 60 * 60));
    try {
        FDataBase.qryAux.Open();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    return FDataBase.qryAux.Active();
}

TDataClientWhatsapp::TDataClientWhatsapp() : TDataModulo("DataClientWhatsapp") {
    QryWhatsappMsg.SetSQL("SELECT * FROM WHATSAPP_MENSAGEM WHERE ID_WHATSAPPMSG IS NULL;");
    CdsWhatsappMsg.SetProvider(&QryWhatsappMsg, {"ID_WHATSAPPMSG"});
    QryWhatsappTxt.SetSQL("SELECT * FROM WHATSAPP_TEXTO WHERE ID_WHATSAPPMSG IS NULL;");
    CdsWhatsappTxt.SetProvider(&QryWhatsappTxt, {"ID_WHATSAPPMSG"});
    QryWhatsappArq.SetSQL("SELECT * FROM WHATSAPP_ARQUIVO WHERE ID_WHATSAPPMSG IS NULL;");
    CdsWhatsappArq.SetProvider(&QryWhatsappArq, {"ID_WHATSAPPMSG"});
}

// ---- Configuration ----

TAux::TApi TDataClientWhatsapp::WhatsappApiConfigurada(int FIdEmitente) {
    AdicionaLog("WhatsappApiConfigurada:");
    AdicionaLog("-FIdEmitente = " + std::to_string(FIdEmitente) + ";");
    TAux::TApi resultado = TAux::apiNenhuma;
    db::SQLQuery& qry = FDataBase->qryAux;
    if (!FDataBase->ConsultaAux("SELECT API,ATIVO FROM WHATSAPP_CONFIG WHERE ID_EMITENTE = " +
                                std::to_string(FIdEmitente) + "; ") ||
        qry.IsEmpty()) {
        AdicionaLog("-Whatsapp não configurado;");
    } else if (qry.FieldByName("ATIVO").AsInteger() == 0) {
        AdicionaLog("-Configuração de whatsapp desativada;");
    } else if (const db::Field& api = qry.FieldByName("API");
               api.IsNull() || api.AsInteger() < TAux::apiNenhuma || api.AsInteger() > TAux::apiReceitaWS) {
        AdicionaLog("-Api não definida na configuração;");
    } else {
        AdicionaLog("-Api = " + std::to_string(api.AsInteger()) + ";");
        resultado = static_cast<TAux::TApi>(api.AsInteger());
    }
    AdicionaLog("WhatsappApiConfigurada;");
    return resultado;
}

std::string TDataClientWhatsapp::WhatsappTokenConfigurado(int FEmitente) {
    AdicionaLog("WhatsappTokenConfigurado:");
    AdicionaLog("-FEmitente = " + std::to_string(FEmitente) + ";");
    std::string resultado;
    if (FDataBase->ConsultaAux("SELECT TOKEN FROM WHATSAPP_CONFIG WHERE ID_EMITENTE = " + std::to_string(FEmitente) +
                               "; ") &&
        !FDataBase->qryAux.IsEmpty())
        resultado = RegistraSegredo(FDataBase->qryAux.FieldByName("TOKEN").AsString());
    AdicionaLog("WhatsappTokenConfigurado;");
    return resultado;
}

std::string TDataClientWhatsapp::WhatsappFoneConfigurado(int FIdEmitente) {
    db::SQLQuery& qry = FDataBase->qryAux;
    if (!FDataBase->ConsultaAux("SELECT FONE,ATIVO FROM WHATSAPP_CONFIG WHERE ID_EMITENTE = " +
                                std::to_string(FIdEmitente) + "; ") ||
        qry.IsEmpty()) {
        AdicionaLog("-Whatsapp não configurado;");
        return {};
    }
    if (qry.FieldByName("ATIVO").AsInteger() == 0) {
        AdicionaLog("-Configuração de whatsapp desativada;");
        return {};
    }
    const std::string fone = qry.FieldByName("FONE").AsString();
    if (Trim(fone).empty()) {
        AdicionaLog("-Fone não definido na configuração;");
        return {};
    }
    AdicionaLog("-Fone = " + fone + ";");
    return fone;
}

// ---- Registration ----

bool TDataClientWhatsapp::Ligado(const std::string& FChave, int FPadrao) {
    return FDataBase->Parametro(FChave, FPadrao).AsInteger() == 1;
}

std::string TDataClientWhatsapp::TrataFone(const std::string& FNumero, const std::string& FChave,
                                           const std::string& FLinha) {
    if (!Ligado(FChave, 1) || Caracteres(Trim(FNumero)) >= kTamanhoFoneCompleto) return FNumero;
    AdicionaLog("-Tratamento fone;");
    AdicionaLog("-FFoneCodPaisPadrao = " + FDataBase->FoneCodPaisPadrao() + ";");
    AdicionaLog("-FFoneCodDDDPadrao = " + FDataBase->FoneCodDDDPadrao() + ";");
    const std::string tratado = FoneNumeroTratado(FNumero, TAux::fontipWhatsapp, FDataBase->FoneCodPaisPadrao(),
                                                  FDataBase->FoneCodDDDPadrao());
    AdicionaLog(FLinha + tratado + ";");
    return tratado;
}

template <typename Conteudo>
bool TDataClientWhatsapp::RegistraMensagem(TAux::TTipoMensagem FTipo, const std::string& FPara,
                                           Conteudo&& FConteudo) {
    bool resultado = false;
    db::FDConnection* conexao = QryWhatsappMsg.GetConnection();
    try {
        if (!FDataBase || !conexao) throw std::runtime_error("Módulo não preparado");
        std::string de = WhatsappFoneConfigurado(kEmpresa);
        AdicionaLog("-FDe = " + de + ";");
        de = TrataFone(de, "WhatsappTelefoneRemetenteTratar", "-FDe = ");
        if (Ligado("WhatsappTelefoneRemetenteVerificar", 0) && Caracteres(Trim(de)) < kTamanhoFoneCompleto)
            throw TRecusa("=Tamanho do telefone do remetente inválido;");
        const std::string para = TrataFone(FPara, "WhatsappTelefoneDestinatarioTratar", "-FPara = ");
        if (Ligado("WhatsappTelefoneDestinatarioVerificar", 0) && Caracteres(Trim(para)) < kTamanhoFoneCompleto)
            throw TRecusa("=Tamanho do telefone do destinatário inválido;");

        AdicionaLog("-Registra: Mensagem;");
        FWhatsappMesgId = FDataBase->NovoID("GEN_ID_WHATSAPPMSG", 1);
        AdicionaLog("-Id. mensagem = " + std::to_string(FWhatsappMesgId) + ";");

        // A message without its text or file would be sent empty: both or neither. A
        // caller's open transaction is joined, so its own rows go with the message.
        db::TransactionScope transacao(*conexao);
        AbreVazio(CdsWhatsappMsg, QryWhatsappMsg, "WHATSAPP_MENSAGEM");
        CdsWhatsappMsg.Append();
        CdsWhatsappMsg.FieldByName("ID_WHATSAPPMSG").SetAsInteger(FWhatsappMesgId);
        CdsWhatsappMsg.FieldByName("TIPO").SetAsInteger(FTipo);
        CdsWhatsappMsg.FieldByName("ID_EMITENTE").SetAsInteger(kEmpresa);
        CdsWhatsappMsg.FieldByName("DATAHORA").SetAsDateTime(platform::Now());
        GravaInteiro(CdsWhatsappMsg.FieldByName("DE"), de, "=Tamanho do telefone do remetente maior que o permitido;");
        GravaInteiro(CdsWhatsappMsg.FieldByName("PARA"), para,
                     "=Tamanho do telefone do destinatário maior que o permitido;");
        CdsWhatsappMsg.Post();
        Aplica(CdsWhatsappMsg);
        FConteudo();
        transacao.Commit();
        AdicionaLog("WhatsappRegistraMensagem = OK;");
        resultado = true;
    } catch (const TRecusa& recusa) {
        AdicionaLog(recusa.what());
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("WhatsappRegistraMensagem;");
    return resultado;
}

bool TDataClientWhatsapp::WhatsappRegistraMensagem(const std::string& FTexto, const std::string& FPara) {
    AdicionaLog("WhatsappRegistraMensagem:");
    AdicionaLog("-FTexto = " + ValorLog(FTexto) + ";");
    AdicionaLog("-FPara = " + FPara + ";");
    return RegistraMensagem(TAux::msgTexto, FPara, [&] {
        AdicionaLog("-Registra: Texto;");
        AbreVazio(CdsWhatsappTxt, QryWhatsappTxt, "WHATSAPP_TEXTO");
        CdsWhatsappTxt.Append();
        CdsWhatsappTxt.FieldByName("ID_WHATSAPPMSG").SetAsInteger(FWhatsappMesgId);
        CdsWhatsappTxt.FieldByName("TEXTO").SetAsString(FTexto);
        CdsWhatsappTxt.Post();
        Aplica(CdsWhatsappTxt);
    });
}

bool TDataClientWhatsapp::WhatsappRegistraMensagem(const TAux::TArquivo& FArquivo, const std::string& FPara) {
    AdicionaLog("WhatsappRegistraMensagem:");
    AdicionaLog("-FArquivo.Nome = " + FArquivo.Nome + ";");
    AdicionaLog("-FArquivo.Caminho = " + FArquivo.Caminho + ";");
    AdicionaLog("-FPara = " + FPara + ";");
    return RegistraMensagem(TAux::msgArquivo, FPara, [&] {
        AdicionaLog("-Registra: Arquivo;");
        AbreVazio(CdsWhatsappArq, QryWhatsappArq, "WHATSAPP_ARQUIVO");
        CdsWhatsappArq.Append();
        CdsWhatsappArq.FieldByName("ID_WHATSAPPMSG").SetAsInteger(FWhatsappMesgId);
        CdsWhatsappArq.FieldByName("TIPO").SetAsString("1");
        GravaCortado(CdsWhatsappArq.FieldByName("NOME"), FArquivo.Nome);
        GravaInteiro(CdsWhatsappArq.FieldByName("ARQUIVO"), FArquivo.Caminho,
                     "=Tamanho do caminho do arquivo maior que o permitido;");
        CdsWhatsappArq.Post();
        Aplica(CdsWhatsappArq);
    });
}

bool TDataClientWhatsapp::WhatsappRegistraMensagem(const std::string& FTexto, const TAux::TPesFones& FFones,
                                                   const TAux::TArquivos& FArquivos) {
    AdicionaLog("WhatsappRegistraMensagem.Arquivos:");
    AdicionaLog("-FTexto = " + ValorLog(FTexto) + ";");
    bool resultado = false;
    try {
        bool todas = true;
        for (const TAux::TPesFone& fone : FFones) {
            AdicionaLog("-FFone = " + fone.Numero + ";");
            if (!Trim(FTexto).empty() && !WhatsappRegistraMensagem(FTexto, fone.Numero)) todas = false;
            for (const TAux::TArquivo& arquivo : FArquivos)
                if (!Trim(arquivo.Caminho).empty() && !WhatsappRegistraMensagem(arquivo, fone.Numero)) todas = false;
        }
        if (todas) {
            AdicionaLog("WhatsappRegistraMensagem.Arquivos = OK;");
            resultado = true;
        } else {
            AdicionaLog("=Mensagem(ns) não registrada(s);");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("WhatsappRegistraMensagem.Arquivos;");
    return resultado;
}

// ---- Sending ----

bool TDataClientWhatsapp::ComandoEnviaMensagem(int FIdMensagem) {
    AdicionaLog("ComandoEnviaMensagem:");
    const std::string id = std::to_string(FIdMensagem);
    AdicionaLog("-FIdMensagem = " + id + ";");
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        db::SQLQuery& qry = FDataBase->qryAux;
        if (!FDataBase->ConsultaAux("SELECT * FROM WHATSAPP_MENSAGEM WHERE ID_WHATSAPPMSG = " + id + "; ") ||
            qry.IsEmpty()) {
            AdicionaLog("=Mensagem não encontrada;");
        } else {
            const int emitente = qry.FieldByName("ID_EMITENTE").AsInteger();
            const std::string idTexto = std::to_string(qry.FieldByName("ID_WHATSAPPMSG").AsInteger());
            const std::string de = qry.FieldByName("DE").AsString();
            const std::string para = qry.FieldByName("PARA").AsString();
            const int tipo = qry.FieldByName("TIPO").AsInteger();
            AdicionaLog("-FEmit = " + std::to_string(emitente) + ";");
            AdicionaLog("-FId = " + idTexto + ";");
            AdicionaLog("-FDe = " + de + ";");
            AdicionaLog("-FPara = " + para + ";");
            AdicionaLog("-FTipo = " + std::to_string(tipo) + ";");

            const bool temTexto =
                FDataBase->ConsultaAux("SELECT * FROM WHATSAPP_TEXTO WHERE ID_WHATSAPPMSG = " + id + "; ") &&
                !qry.IsEmpty();
            const std::string texto = temTexto ? qry.FieldByName("TEXTO").AsString() : std::string();
            const bool temArquivo =
                FDataBase->ConsultaAux("SELECT * FROM WHATSAPP_ARQUIVO WHERE ID_WHATSAPPMSG = " + id + "; ") &&
                !qry.IsEmpty();
            const std::string arquivo = temArquivo ? qry.FieldByName("ARQUIVO").AsString() : std::string();
            const std::string descricao = temArquivo ? qry.FieldByName("NOME").AsString() : std::string();

            const TAux::TApi api = WhatsappApiConfigurada(emitente);
            const std::string token = WhatsappTokenConfigurado(emitente);

            bool enviada = false;
            if (tipo == TAux::msgTexto && !temTexto)
                AdicionaLog("=Texto da mensagem não encontrado;");
            else if (tipo == TAux::msgArquivo && !temArquivo)
                AdicionaLog("=Arquivo da mensagem não encontrado;");
            else if (tipo == TAux::msgTexto)
                enviada = EnviaTexto(api, de, para, texto, idTexto, token);
            else if (tipo == TAux::msgArquivo)
                enviada = EnviaArquivo(api, de, para, arquivo, descricao, idTexto, token);
            else
                AdicionaLog("=Tipo de mensagem desconhecido;");

            if (enviada) {
                AdicionaLog("-Registra envio da mensagem;");
                if (FDataBase->ExecutaAux("UPDATE WHATSAPP_MENSAGEM SET ENVIADO = 1 WHERE ID_WHATSAPPMSG = " + id +
                                          "; ")) {
                    AdicionaLog("-ComandoEnviaMensagem = OK;");
                    resultado = true;
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ComandoEnviaMensagem;");
    return resultado;
}

template <typename Pedido>
bool TDataClientWhatsapp::PeloGateway(TAux::TApi FApi, const std::string& FRecusa, const std::string& FLinhaOK,
                                      Pedido&& FPedido) {
    if (FApi != TAux::apiWhatsappGW) {
        AdicionaLog(FRecusa);
        return false;
    }
    try {
        TDataClientWhatsappGW gateway;
        gateway.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                              QryXmlDB.GetConnection());
        if (!FPedido(gateway)) return false;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        return false;
    }
    AdicionaLog(FLinhaOK);
    return true;
}

bool TDataClientWhatsapp::EnviaTexto(TAux::TApi FApi, const std::string& FDe, const std::string& FPara,
                                     const std::string& FTexto, const std::string& FId, const std::string& FToken) {
    AdicionaLog("EnviaTexto:");
    AdicionaLog("-Api = " + ApiToStr(FApi) + ";");
    AdicionaLog("-De = " + FDe + ";");
    AdicionaLog("-Para = " + FPara + ";");
    AdicionaLog("-Texto = " + ValorLog(FTexto) + ";");
    AdicionaLog("-Id = " + FId + ";");
    AdicionaLog("-Executa: Envio do texto;");
    const bool resultado =
        PeloGateway(FApi, "=Api sem envio de mensagens;", "-EnviaTexto = OK;", [&](TDataClientWhatsappGW& gateway) {
            return gateway.EnviaTexto(FToken, FDe, FPara, FTexto, FId);
        });
    AdicionaLog("EnviaTexto;");
    return resultado;
}

bool TDataClientWhatsapp::EnviaArquivo(TAux::TApi FApi, const std::string& FDe, const std::string& FPara,
                                       const std::string& FArquivo, const std::string& FDescricao,
                                       const std::string& FId, const std::string& FToken) {
    AdicionaLog("EnviaArquivo:");
    AdicionaLog("-Api = " + ApiToStr(FApi) + ";");
    AdicionaLog("-De = " + FDe + ";");
    AdicionaLog("-Para = " + FPara + ";");
    AdicionaLog("-Arquivo = " + FArquivo + ";");
    AdicionaLog("-Descrição = " + FDescricao + ";");
    AdicionaLog("-Id = " + FId + ";");
    AdicionaLog("-Executa: Envio do texto;");
    const bool resultado =
        PeloGateway(FApi, "=Api sem envio de mensagens;", "-EnviaArquivo = OK;", [&](TDataClientWhatsappGW& gateway) {
            // The stored path is the suite's (Windows) text.
            const std::string caminho = platform::NativePath(FArquivo);
            const std::string tipo = "document";
            const std::string mimeType = "application/pdf";
            const std::string nome = std::filesystem::path(caminho).filename().string();
            const std::string base64 = FileToBase64(caminho, kTamanhoMaximoArquivoWhatsapp);
            AdicionaLog("-MessageType = " + tipo + ";");
            AdicionaLog("-FileMimeType = " + mimeType + ";");
            AdicionaLog("-FileName = " + nome + ";");
            AdicionaLog("-FileBase64 = " + ValorLog(base64) + ";");  // a document of megabytes
            return gateway.EnviaArquivo(FToken, FDe, FPara, FId, tipo, FDescricao, mimeType, nome, base64);
        });
    AdicionaLog("EnviaArquivo;");
    return resultado;
}

bool TDataClientWhatsapp::ChecaNumerosWhatsapp(TAux::TApi FApi, const std::string& FDe, const std::string& FNumeros,
                                               const std::string& FToken) {
    AdicionaLog("DataClientWhatsapp.ChecaNumerosWhatsapp:");
    AdicionaLog("-Api = " + ApiToStr(FApi) + ";");
    AdicionaLog("-FDe = " + FDe + ";");
    AdicionaLog("-FNumeros = " + FNumeros + ";");
    AdicionaLog("-Executa: Envio do texto;");
    const bool resultado = PeloGateway(FApi, "=Api sem verificação de números;",
                                       "-DataClientWhatsapp.ChecaNumerosWhatsapp = OK;",
                                       [&](TDataClientWhatsappGW& gateway) {
                                           return gateway.CheckExistNumbers(FToken, FDe, FNumeros);
                                       });
    AdicionaLog("DataClientWhatsapp.ChecaNumerosWhatsapp;");
    return resultado;
}

bool TDataClientWhatsapp::ComandoEnviaMensagensPendentes(bool /*FFalhaAoEnviar*/) {
    AdicionaLog("ComandoEnviaMensagensPendentes:");
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        AdicionaLog("-Verifica: Mensagens pendentes de envio;");
        if (!ConsultaMensagensPendentes(*FDataBase)) throw std::runtime_error("Mensagens pendentes não consultadas");
        db::SQLQuery& qry = FDataBase->qryAux;
        if (qry.IsEmpty()) {
            AdicionaLog("=Nenhuma mensagem de whatsapp pendente de envio encontrada;");
        } else {
            AdicionaLog("-Prepara: Mensagens pendentes;");
            // Every send reuses the work query: the ids are taken first.
            std::vector<int> ids;
            for (qry.First(); !qry.Eof(); qry.Next()) ids.push_back(qry.FieldByName("ID_WHATSAPPMSG").AsInteger());
            AdicionaLog("-Executa: Envio de mensagens pendentes;");
            for (const int id : ids) {
                AdicionaLog("-Id. da mensagem = " + std::to_string(id) + ";");
                if (ComandoEnviaMensagem(id))
                    Wait(kIntervaloEnvioMs);
                else
                    AdicionaLog("=Erro ao enviar mensagem de whatsapp;");
            }
        }
        AdicionaLog("ComandoEnviaMensagensPendentes = OK;");
        resultado = true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ComandoEnviaMensagensPendentes;");
    return resultado;
}

// ---- Number check ----

std::string TDataClientWhatsapp::FonesParaVerificar() {
    // Days are counted to the program's date, the clock every other step reads.
    const std::string hoje = platform::FormatDateTime("yyyy-MM-dd", platform::Now());
    const std::string sql =
        "SELECT DISTINCT ONLYNUMBER(tel.NUMERO) AS NUMERO FROM TELEFONE tel "
        "WHERE (NOT EXISTS (SELECT 1 FROM TELEFONE_VERIFICACAO ver WHERE ver.NUMERO = tel.NUMERO)) "
        "OR ((SELECT DATEDIFF(DAY FROM CAST(MAX(ver.DATAHORA) AS DATE) TO DATE '" + hoje + "') "
        "FROM TELEFONE_VERIFICACAO ver WHERE ver.NUMERO = tel.NUMERO) > 30); ";
    TDataOne one;
    if (!one.ConsultaOne(sql, true)) throw std::runtime_error("Fones do banco ONE não consultados");
    std::string lista;
    for (one.QryOne.First(); !one.QryOne.Eof(); one.QryOne.Next()) {
        const std::string numero = OnlyNumber(one.QryOne.FieldByName("NUMERO").AsString());
        if (numero.empty()) continue;
        if (!lista.empty()) lista += ",";
        lista += numero;
    }
    return lista;
}

bool TDataClientWhatsapp::ComandoChecaNumeros(const std::string& FFones) {
    AdicionaLog("ComandoChecaNumeros:");
    AdicionaLog("-FFones = " + FFones + ";");
    AdicionaLog("-Prepara: Fone(s);");
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        const std::string fones = FFones.empty() ? FonesParaVerificar() : FFones;

        AdicionaLog("-Prepara: Parâmetro(s);");
        const TAux::TApi api = WhatsappApiConfigurada(kEmpresa);
        const std::string token = WhatsappTokenConfigurado(kEmpresa);
        std::string de = WhatsappFoneConfigurado(kEmpresa);
        if (Ligado("WhatsappTelefoneRemetenteTratar", 1)) {
            de = FoneNumeroTratado(de, TAux::fontipWhatsapp, FDataBase->FoneCodPaisPadrao(),
                                   FDataBase->FoneCodDDDPadrao());
            AdicionaLog("-FDe = " + de + ";");
        }

        AdicionaLog("-Executa: Envio da requisição;");
        if (ChecaNumerosWhatsapp(api, de, fones, token)) {
            AdicionaLog("ComandoChecaNumeros = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ComandoChecaNumeros;");
    return resultado;
}
