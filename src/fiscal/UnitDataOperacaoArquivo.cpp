// The fiscal XML archive of the operation module: documents in and out of table XML of
// the XML database.
#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "fiscal/UnitDataOperacao.h"
#include "fiscal/Pastas.h"
#include "foundation/uAuxVCL.h"
#include "platform/FileIO.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// The folder name of an NF-e event type, as the layout describes the event.
std::string DescricaoEvento(const std::string& FTipo) {
    static const std::array<std::pair<const char*, const char*>, 14> descricoes{{
        {"110110", "Carta de Correcao"},
        {"110111", "Cancelamento"},
        {"110112", "Cancelamento por substituicao"},
        {"110130", "Comprovante de Entrega da NF-e"},
        {"110131", "Cancelamento Comprovante de Entrega da NF-e"},
        {"110140", "EPEC"},
        {"111500", "Pedido de Prorrogacao"},
        {"111501", "Pedido de Prorrogacao"},
        {"111502", "Cancelamento de Pedido de Prorrogacao"},
        {"111503", "Cancelamento de Pedido de Prorrogacao"},
        {"210200", "Confirmacao da Operacao"},
        {"210210", "Ciencia da Operacao"},
        {"210220", "Desconhecimento da Operacao"},
        {"210240", "Operacao nao Realizada"},
    }};
    for (const auto& [tipo, descricao] : descricoes)
        if (FTipo == tipo) return descricao;
    return "Evento " + FTipo;
}

} // namespace

bool TDataOperacao::LeArquivado(const std::string& FChave, std::string& FArquivo) {
    FDataBase->ConsultaXmlVinculado("SELECT ARQUIVO FROM XML WHERE CHAVE = :CHAVE;", {{"CHAVE", FChave}});
    if (FDataBase->QryXmlDB.IsEmpty()) return false;
    FArquivo = FDataBase->QryXmlDB.FieldByName("ARQUIVO").AsString();
    return true;
}

bool TDataOperacao::ArquivaXML(const std::string& FChave, const std::string& FPathXml, bool FSubstituir) {
    AdicionaLog("ArquivaXML:");
    bool resultado = false;
    try {
        AdicionaLog("-Chave:" + fiscal::Visivel(FChave) + ";");
        AdicionaLog("-PathXml:" + FPathXml + ";");
        AdicionaLog("-Substituir:" + BoolToSimNao(FSubstituir) + ";");
        if (fiscal::ChaveRecusada(FChave)) {
        } else if (!fiscal::ArquivoExiste(FPathXml)) {
            AdicionaLog("-not FileExists(" + FPathXml + ");");
        } else {
            FDataBase->ConsultaXml("SELECT CHAVE FROM XML WHERE CHAVE = " + QuotedStr(FChave) + ";");
            if (!FDataBase->QryXmlDB.IsEmpty() && !FSubstituir) {
                resultado = true;
            } else {
                const std::string arquivo = platform::ReadWholeFile(FPathXml, fiscal::kMaxXmlBytes);
                const std::string sql =
                    "UPDATE OR INSERT INTO XML (CHAVE,ARQUIVO) VALUES (:CHAVE,:ARQUIVO) MATCHING(CHAVE);";
                FDataBase->ExecutaXml(sql, false);
                db::SQLQuery& query = FDataBase->QryXmlDB;
                if (query.Tag != 1 && query.SQL() == sql) {  // else in use: ExecutaXml said so
                    query.ParamByName("CHAVE").SetAsString(FChave);
                    query.ParamByName("ARQUIVO").SetAsBlob(arquivo);
                    query.ExecSQL();
                    resultado = true;
                }
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("ArquivaXML;");
    return resultado;
}

std::string TDataOperacao::ChaveToArquivoXML(const std::string& FChave, const std::string& FArquivoXML) {
    AdicionaLog("-Chave = " + fiscal::Visivel(FChave) + ";");
    AdicionaLog("-ArquivoXML = " + FArquivoXML + ";");
    if (fiscal::ChaveRecusada(FChave)) return {};
    AdicionaLog("-Consulta: Registro;");
    // Only a key without a row is a document without XML: a read that fails (a damaged
    // record, a lost connection) passes to the caller, whose package would lack it.
    std::string arquivo;
    try {
        if (!LeArquivado(FChave, arquivo)) {
            AdicionaLog("-Registro não encontrado;");
            return {};
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("Não foi possível ler o XML arquivado da chave " + FChave + ": " + e.what());
    }
    // A row without content (NULL or no bytes) holds no document: written out, it would
    // pass for one.
    if (arquivo.empty()) throw std::runtime_error("O XML arquivado da chave " + FChave + " está vazio");
    std::string destino = FArquivoXML;
    try {
        if (platform::Trim(destino).empty()) {
            AdicionaLog("-Prepara: Componente;");
            const int modelo = DFeTipoFromChave(FChave);
            if ((modelo == 55 || modelo == 0) && !ConfiguraNFe(0, 1)) return {};
            if (modelo == 65 && !ConfiguraNFCe(0)) return {};
            if (NFe.Configuracoes.Arquivos.PathNFe.empty()) {
                AdicionaLog("=Pasta de documentos do componente não configurada;");
                return {};
            }
            destino = WithDelim(NFe.Configuracoes.Arquivos.PathNFe) + FChave + "-nfe.xml";
            AdicionaLog("-ArquivoXML = " + destino + ";");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        return {};
    }
    // An archived document that cannot be written is not a document without XML: the
    // error passes to the caller, whose package would otherwise go out without it.
    const std::string pasta = fs::path(destino).parent_path().string();
    if (!fiscal::CriaPasta(pasta)) throw std::runtime_error("Não foi possível criar a pasta " + pasta);
    platform::WriteWholeFile(destino, arquivo, platform::FileAccess::OwnerAndGroup);
    const std::string resultado = fiscal::ArquivoExiste(destino) ? destino : std::string();
    AdicionaLog("-Chave = " + FChave + ";");
    AdicionaLog("-Arquivo XML = " + resultado + ";");
    return resultado;
}

std::string TDataOperacao::StringToXML(const std::string& FString) {
    AdicionaLog("StringToXML:");
    std::string resultado;
    try {
        // The scratch file goes first: a document refused below must not leave the last
        // call's document behind to be archived under this one's key.
        const std::string pasta = PastaExec() + "Temp/";
        const std::string arquivo = pasta + "temp.xml";
        std::error_code erro;
        fs::remove(arquivo, erro);
        // Checked, not rewritten: a signed document must reach the archive byte for byte.
        fiscal::XmlDocument::Parse(FString);
        if (fiscal::CriaPasta(pasta)) {
            platform::WriteWholeFile(arquivo, FString, platform::FileAccess::OwnerAndGroup);
            if (fiscal::ArquivoExiste(arquivo)) {
                resultado = arquivo;
                AdicionaLog("-StringToXML = " + arquivo + ";");
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("StringToXML;");
    return resultado;
}

std::string TDataOperacao::IdArquivoFromNFCe(int FIdNFCe) {
    db::SQLQuery& query = FDataBase->qryAux;
    // The texts stay the same from one NFC-e to the next: a closing runs them prepared once.
    TParametrosSQL parametros = {{"ID_NFCE", FIdNFCe}};
    // A lookup that fails is no NFC-e without file: its caller's package would lack it.
    const auto consulta = [&](const std::string& sql) {
        if (!FDataBase->ConsultaAuxVinculado(sql, parametros))
            throw std::runtime_error("Não foi possível consultar o arquivo da NFC-e " + std::to_string(FIdNFCe));
        return !query.IsEmpty();
    };
    const auto arquivo = [&] { return query.FieldByName("ID_ARQUIVO").AsString(); };
    const auto emBranco = [](const std::string& texto) { return platform::Trim(texto).empty(); };

    if (!consulta("SELECT CHAVE,ID_STATUSNFCE FROM NFCE WHERE ID_NFCE = :ID_NFCE;")) return {};
    std::string resultado = query.FieldByName("CHAVE").AsString();
    switch (query.FieldByName("ID_STATUSNFCE").AsInteger()) {
    case 100:
    case 150:
        if (consulta("SELECT * FROM NFCE_EVENTO WHERE ID_NFCE = :ID_NFCE ORDER BY CONFIRMADO DESC;")) {
            if (emBranco(resultado) && !emBranco(arquivo())) resultado = std::string(platform::Trim(arquivo()));
            if (emBranco(resultado) &&
                consulta("SELECT * FROM NFCE_EVENTO WHERE (ID_NFCE = :ID_NFCE) AND (CHAR_LENGTH(ID_ARQUIVO) > 0) "
                         "ORDER BY CONFIRMADO DESC;"))
                resultado = arquivo();
        }
        break;
    case 101:
    case 102: {
        parametros.emplace_back("TP_EVENTO", query.FieldByName("ID_STATUSNFCE").AsInteger() == 101 ? "110111" : "102");
        if (consulta("SELECT FIRST 1 ID_ARQUIVO FROM NFCE_EVENTO WHERE (ID_NFCE = :ID_NFCE) AND (TP_EVENTO = :TP_EVENTO) "
                     "ORDER BY CONFIRMADO DESC;"))
            resultado = arquivo();
        break;
    }
    default:
        break;
    }
    return resultado;
}

std::string TDataOperacao::ArquivoFromXML(const std::string& FChave) {
    AdicionaLog("-Verifica: Dados do DFe; ");
    const std::string digitos = OnlyNumber(FChave);
    if (digitos.empty() || fiscal::ChaveRecusada(FChave)) return {};
    if (digitos.size() < 44) {
        AdicionaLog("=Chave de acesso incompleta: " + FChave + ";");
        return {};
    }
    // An event's key begins with its 6-digit type; the access key follows it.
    const bool evento = digitos.size() > 44;
    const std::string chave = evento ? FChave.substr(6) : FChave;

    AdicionaLog("-Prepara: XML arquivado; ");
    FDataBase->ConsultaXml("SELECT ARQUIVO FROM XML WHERE CHAVE = " + QuotedStr(FChave) + "; ");
    if (FDataBase->QryXmlDB.IsEmpty()) return {};
    const std::string arquivo = FDataBase->QryXmlDB.FieldByName("ARQUIVO").AsString();

    const std::string empresa = NomePasta(FDataBase->Empresa().Nome);
    if (empresa.empty()) {
        AdicionaLog("=Nome da empresa não serve como nome de pasta: \"" + FDataBase->Empresa().Nome + "\";");
        return {};
    }
    std::string pasta = PastaUsuarioDocumentos() + empresa + "/Terceiros/20" + chave.substr(2, 2) + "/" +
                        chave.substr(4, 2) + "/";
    if (evento) pasta += DescricaoEvento(FChave.substr(0, 6)) + "/";
    if (!fiscal::CriaPasta(pasta)) return {};
    const std::string destino = pasta + FChave + ".xml";
    return fiscal::GravaArquivo(destino, arquivo) ? destino : std::string();
}

std::string TDataOperacao::StringFromXML(const std::string& FChave) {
    std::string arquivo;
    if (fiscal::ChaveRecusada(FChave) || !LeArquivado(FChave, arquivo)) return {};
    const std::string pasta = NFe.Configuracoes.Arquivos.PathNFe;
    if (pasta.empty()) {
        AdicionaLog("=Pasta de documentos do componente não configurada;");
        return {};
    }
    if (!fiscal::CriaPasta(pasta)) return {};
    const std::string destino = WithDelim(pasta) + FChave + "-nfe.xml";
    if (!fiscal::GravaArquivo(destino, arquivo)) return {};
    ArqXML = fiscal::XmlDocument::Parse(platform::ReadWholeFile(destino, fiscal::kMaxXmlBytes));
    return arquivo;
}
