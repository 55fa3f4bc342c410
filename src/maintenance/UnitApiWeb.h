#pragma once
// The vendor web API's message types: the holder of one request (TApiWeb) and the
// contents its commands carry.
#include <cstdint>
#include <string>
#include <vector>

// An object that turns into a JSON object and back. Each field is one member, named after
// the field without its leading "F" and with the first letter in lower case
// ("FIdwRequisicao" -> "idwRequisicao", "FURL" -> "uRL"); reading matches member names
// without regard to letter case and ignores members it does not know.
class TJsonDTO {
public:
    virtual ~TJsonDTO() = default;

    // The fields as a JSON object, in declaration order.
    std::string AsJson() const;
    // Fills the fields from a JSON object; members left out keep their value. Raises on a
    // text that is not such an object: not JSON, nested deeper than any message is, or
    // a member whose value does not fit its field (a text field takes a text, a number or
    // a flag as written; an integer field a whole number within 32 bits).
    void FromJson(const std::string& FJson);

    // "FIdwRequisicao" -> "idwRequisicao".
    static std::string NomeMembro(const std::string& FCampo);

protected:
    struct TCampo {
        const char* Nome;  // the field's name, "FCodigo"
        std::string* Texto = nullptr;
        std::int32_t* Inteiro = nullptr;
    };
    virtual std::vector<TCampo> Campos() = 0;
};

// The answer of every command.
class TConteudoResposta : public TJsonDTO {
public:
    std::string FCodigo;
    std::string FMensagem;
    std::string FConteudo;
    std::int32_t FIdwRequisicao = 0;

protected:
    std::vector<TCampo> Campos() override;
};

// The content of cmdAtualizaSistema: a program file, its version and where to fetch it.
class TConteudoAtualizaSistema : public TJsonDTO {
public:
    std::string FArquivo;
    std::string FVersao;
    std::string FURL;

protected:
    std::vector<TCampo> Campos() override;
};

// The content of cmdSolicitaToken.
class TConteudoSolicitaToken : public TJsonDTO {
public:
    std::string FCNPJ;
    std::string FToken;

protected:
    std::vector<TCampo> Campos() override;
};

// The content of cmdWhatsappSuporte.
class TConteudoWhatsappSuporte : public TJsonDTO {
public:
    std::string FFone;
    std::string FTexto;

protected:
    std::vector<TCampo> Campos() override;
};

// One request to the vendor web API and what came back.
class TApiWeb {
public:
    enum TApi { apiBrelixWeb };
    enum TStatus { wesNenhum, wesVerificar, wesIniciando, wesConectado, wesOutro };
    // Sent by name; ordinal 1 has no value.
    enum TComando { cmdNenhum = 0, cmdSolicitaToken = 2, cmdWhatsappSuporte, cmdAtualizaSistema, cmdRecebeWebHook };

    // "cmdAtualizaSistema"; empty for a value that has no name.
    static std::string ComandoToStr(TComando FComando);

    TApi FApi = apiBrelixWeb;
    TStatus FStatus = wesNenhum;
    std::string FStatusDescr;
    std::string FUrlBase;
    std::string FUrlFuncao;
    std::string FRequestJson;   // the envelope sent
    std::string FResponseJson;  // the answer's body
    std::int32_t FIdcRequisicao = 0;  // the request's journal key here
    std::int32_t FIdwRequisicao = 0;  // and at the vendor
    std::string FVersao;
    std::string FToken;
    std::string FCNPJ;
    TComando FComando = cmdNenhum;
    std::string FResposta;
    std::string FMensagem;
    std::string FConteudo;      // as sent: enciphered by the caller
    TConteudoResposta FConteudoResposta;

    // FConteudo deciphered with the content key (TDataAux::FWebKey).
    std::string ConteudoJson() const;

    // The request body: the members IdcRequisicao, IdwRequisicao, Versao, Token, CNPJ,
    // Comando, Resposta, Mensagem and Conteudo in this order, on one line, each after two
    // blanks, with a blank and the closing brace and a blank at the end. The text values
    // are JSON strings (quotes, backslashes and control characters escaped); numbers are
    // bare.
    std::string Envelope() const;
};
