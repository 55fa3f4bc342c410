#include "fiscal/ComponentesFiscais.h"

#include <array>
#include <utility>

namespace {

template <typename T, std::size_t N>
T PorTexto(const std::string& FTexto, const std::array<std::pair<const char*, T>, N>& valores) {
    for (const auto& [texto, valor] : valores)
        if (FTexto == texto) return valor;
    return valores.front().second;
}

} // namespace

TTipoEmissao StrToTipoEmissao(const std::string& FTexto) {
    return PorTexto(FTexto, std::array<std::pair<const char*, TTipoEmissao>, 9>{
                                {{"1", teNormal}, {"2", teContingencia}, {"3", teSCAN}, {"4", teDPEC}, {"5", teFSDA},
                                 {"6", teSVCAN}, {"7", teSVCRS}, {"8", teSVCSP}, {"9", teOffLine}}});
}

TTipoAmbiente StrToTipoAmbiente(const std::string& FTexto) {
    return PorTexto(FTexto,
                    std::array<std::pair<const char*, TTipoAmbiente>, 2>{{{"1", taProducao}, {"2", taHomologacao}}});
}

TTipoImpressao StrToTipoImpressao(const std::string& FTexto) {
    return PorTexto(FTexto, std::array<std::pair<const char*, TTipoImpressao>, 6>{
                                {{"0", tiSemGeracao}, {"1", tiRetrato}, {"2", tiPaisagem}, {"3", tiSimplificado},
                                 {"4", tiNFCe}, {"5", tiMsgEletronica}}});
}

TVersaoDF StrToVersaoDF(const std::string& FTexto) {
    return PorTexto(FTexto, std::array<std::pair<const char*, TVersaoDF>, 4>{
                                {{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}}});
}

TPercentualTributos StrToPercentualTributos(const std::string& FTexto) {
    return PorTexto(FTexto, std::array<std::pair<const char*, TPercentualTributos>, 3>{
                                {{"0", ptValorProdutos}, {"1", ptValorNF}, {"2", ptPersonalizado}}});
}
