#pragma once
// The vendor web API's client: sends one command in its envelope, journals the request
// and the answer (WEB_REQUISICAO, WEB_REQUISICAO_CONTEUDO, WEB_RESPOSTA,
// WEB_RESPOSTA_CONTEUDO) and judges the answer by its code.
#include <string>

#include "foundation/UnitDataAux.h"
#include "maintenance/UnitApiWeb.h"

class TDataClientBrelixID : public TDataModulo {
public:
    TDataClientBrelixID();

    // Sends FComando with FConteudo (as it is) on behalf of the own company (person 1).
    // FResposta gets the answer's body once a request was transmitted. True only when
    // the answer's code is "006" or "008"; false without sending when person 1 is missing.
    bool EnviaComando(TApiWeb::TComando FComando, const std::string& FConteudo, std::string& FResposta);

    // Journals the request under a new key (written into the body's IdcRequisicao),
    // POSTs it to FURL and reads the answer. True for a 2xx answer that was read.
    // FMetodo is journalled only.
    bool ApiWebClientHttpTransmiteRequisicao(TApiWeb& FApiWeb, const std::string& FURL, const std::string& FBody,
                                             int FMetodo);
    // Reads FApiWeb.FResponseJson into its FConteudoResposta and journals the answer when
    // it carries a code. True when the body could be read.
    bool ApiWebClientHttpRecebeResposta(TApiWeb& FApiWeb, const TIdHTTP& FIdHTTP, int FIdcRequisicao);
};
