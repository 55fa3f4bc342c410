// The shared records' table of executables, the service names and the list append routines (uAux).
#include "foundation/uAux.h"

const std::array<std::string, 6> TAux::FExecList = {
    "Doravel.exe", "Quenbrat.exe", "Tivoraxe.exe", "BrelixSvcArquivo.exe", "BrelixSvcBackup.exe", "BrelixSvcRegistro.exe",
};

std::string ApiToStr(TAux::TApi FApi) {
    static constexpr std::array<const char*, 6> nomes{"apiNenhuma", "apiBrelix", "apiConnectZap",
                                                      "apiWhatsappGW", "apiGoogleFCM", "apiReceitaWS"};
    return nomes.at(static_cast<std::size_t>(FApi));
}

void ArrayIntegerAdd(std::vector<int>& FArray, int FValue) { FArray.push_back(FValue); }

void TEnderecosAdd(TAux::TEnderecos& FEnderecos, int FIdEndereco, int FIdPessoa, const TAux::TMunicipio& FMunicipio,
                   const TAux::TPais& FPais, const std::string& FLogradouro, const std::string& FNumero,
                   const std::string& FComplemento, const std::string& FBairro) {
    FEnderecos.push_back({FIdEndereco, FIdPessoa, FLogradouro, FNumero, FComplemento, FBairro, FMunicipio, FPais});
}

void TPesFonesAdd(TAux::TPesFones& FPesFones, int FIdPesFone, int FIdPessoa, const std::string& FNumeroOrigem,
                  const std::string& FDescricao, TAux::TFoneTipo FFoneTipo, const std::string& FCodPais,
                  const std::string& FDDD) {
    TAux::TPesFone& fone = FPesFones.emplace_back();
    fone.IdPesFone = FIdPesFone;
    fone.IdPessoa = FIdPessoa;
    fone.NumeroOrigem = FNumeroOrigem;
    fone.Descricao = FDescricao;
    fone.Numero = FoneNumeroTratado(FNumeroOrigem, FFoneTipo, FCodPais, FDDD);
    fone.NumeroMascara = FoneNumeroMascara(fone.Numero, FFoneTipo);
}

void TPesEmailsAdd(TAux::TPesEmails& FPesEmails, int FIdPesEmail, int FIdPessoa, const std::string& FEndereco,
                   const std::string& FDescricao) {
    FPesEmails.push_back({FIdPesEmail, FIdPessoa, FEndereco, FDescricao});
}

void TArquivosAdd(TAux::TArquivos& FArquivos, const std::string& FNome, const std::string& FCaminho,
                  const std::string& FBase64, const std::string& Versao, platform::TDateTime DataHora) {
    FArquivos.push_back({FNome, FCaminho, Versao, DataHora, FBase64});
}

void TEstoqueAdd(TAux::TEstoque& FEstoque, const TAux::TEstProduto& FProduto) { FEstoque.push_back(FProduto); }
