#pragma once
// The vendor cloud's client: the event groups the cloud publishes, the common sequence
// of an event call, and the phone-number registration.
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "maintenance/CloudEventCall.h"

class TDataClientBrelixDW : public TDataModulo {
public:
    TDataClientBrelixDW();

    // Event groups with their server event names and every event's parameters.
    static const cloud::EventGroup EventosArquivo;
    static const cloud::EventGroup EventosRegistro;
    static const cloud::EventGroup EventosPessoa;
    static const cloud::EventGroup EventosOne;

    // Where every event call goes. Host, port and login come from Config.ini at the
    // preparation (sections NUVEM and CREDENCIAIS, see docs/configuration.md).
    cloud::Endpoint RESTClientPooler;

    // The remote-database component of the cloud: configured by its before-connect
    // handler, never activated.
    struct TRESTDataBase {
        std::string PoolerName = "TDataServerMethods.RESTPoolerDB";
        std::string PoolerService;
        int PoolerPort = 0;
        bool Compression = false;
        std::string AccessTag;
        std::string WelcomeMessage;
        bool PlainHttp = false;
        std::string Login;
        std::string Password;
        bool Active = false;
    } RESTDataBaseCentral;

    // Sends every distinct phone number (digits only, at least 8) to EventosOne.PostTelefone
    // and stores the answer as each number's type. True only when the server's Result is
    // true and the answer was stored.
    bool OnePostTelefone();
    // The same exchange on EventosPessoa.VerificaWhatsappFones, matching the stored texts.
    bool VerificaWhatsappFones();

    // The own company's invoices at the vendor, as the cloud's JSON text: into FJsonData
    // when the server's Result is true, which is then the result; FJsonData is left as it
    // was otherwise.
    bool ConsultaFaturasEmpresa(std::string& FJsonData);
    // The document of the invoice FIdwRegFatura (its identifier at the vendor): its bytes
    // into FArquivo when the server's Result is true, which is then the result.
    bool BaixaDocumentoFatura(const std::string& FIdwRegFatura, std::string& FArquivo);
    // Uploads a backup to EventosArquivo.EnviaBackupNuvemParticionado one volume per call
    // (UnitDataClientBrelixDWBackup.cpp). FFile is the backup archive (a zip holding
    // DADOS.FBK), which the first call packs again and splits with Info-ZIP into volumes
    // of BackupNuvemTamanho MB in a folder of its own under Temp/BackupNuvem; or a later
    // volume of such a set (a relative path lies below the program folder, as the next
    // volume's schedule names it). True when the server accepted the volume and, unless it was
    // the last, the schedule for the next one is registered; the set's folder goes after
    // the last volume, and after a first call that failed.
    bool EnviaBackupNuvemParticionado(const std::string& FFile);

    void RESTClientPoolerFailOverError(const std::string& ConnectionServer, const std::string& MessageError);
    void RESTClientPoolerFailOverExecute(const std::string& ConnectionServer);
    void RESTDataBaseCentralBeforeConnect();

protected:
    bool PreparaModuloComplemento() override;

    // The event's parameters with CNPJ and Registro of the own company set.
    cloud::EventParams ParametrosEvento(const cloud::EventGroup& FGrupo, const std::string& FEvento) const;
    // Logs "-Executa: Envio de requisição;" and the inputs (CNPJ, Registro masked, then
    // FEntradas), sends the event and checks its error text. False after the failure's
    // log line; exceptions (an answer that is not the server's form) go to the caller.
    bool ExecutaEvento(const cloud::EventGroup& FGrupo, cloud::EventParams& FParametros,
                       const std::vector<std::string>& FEntradas);
    // The same with the input lines given as name and value as logged, for inputs that are
    // not logged as they travel (a file's bytes, a date-time).
    using TLinhasEntrada = std::vector<std::pair<std::string, std::string>>;
    bool ExecutaEventoComLinhas(const cloud::EventGroup& FGrupo, cloud::EventParams& FParametros,
                                const TLinhasEntrada& FLinhas);

private:
    // The common sequence of an event whose outputs count only with a true Result:
    // FEntradas sets the inputs after the identification and names those to log and send;
    // FSaidas takes the outputs when Result is true; then the result lines. FNome is the
    // operation's name in the log.
    using TEntradas = std::function<std::vector<std::string>(cloud::EventParams&)>;
    using TSaidas = std::function<void(const cloud::EventParams&)>;
    bool ExecutaEventoComResultado(const std::string& FNome, const cloud::EventGroup& FGrupo,
                                   const std::string& FEvento, const TEntradas& FEntradas, const TSaidas& FSaidas);

    // Phone rows (key and number as read) by the form a number is matched in: its
    // digits, or its text.
    using TChaveNumero = std::function<std::string(const std::string&)>;
    struct TFoneLido {
        int IdPesFone;
        std::string Numero;
    };
    using TFonesPorNumero = std::unordered_map<std::string, std::vector<TFoneLido>>;
    TFonesPorNumero LeFones(const TChaveNumero& FChave);
    // Sets TIPOF of every phone row that the answer's numbers name: 3 (WhatsApp) for
    // whatsapp 1, 4 (other) for anything else. A row is found by its key and the number
    // it held when read, so a number edited during the call keeps its type.
    void RegistraFonesRetorno(const std::string& FJsonRetorno, const TFonesPorNumero& FFones,
                              const TChaveNumero& FChave);

    // One call of the backup upload after its entry line; FPastaEnvio gets the folder a
    // first call makes.
    bool EnviaVolume(const std::string& FFile, std::string& FPastaEnvio);
    // Steps of the first call of a backup upload: a set of volumes joined into one archive
    // (a plain archive is taken as it is), the archive packed again, then split. Each
    // returns the file it made, or the empty text after its failure line.
    std::string JuntaVolumes(const std::string& FArquivo, const std::string& FPastaEnvio);
    std::string ReempacotaBackup(const std::string& FArquivo, const std::string& FPastaEnvio);
    std::string DivideEmVolumes(const std::string& FArquivo, const std::string& FPastaEnvio);
    // The schedule that sends the volume FProximo.
    bool AgendaProximoVolume(const std::string& FProximo);

    db::SQLQuery qryFoneTipo{this, "qryFoneTipo"};
};
