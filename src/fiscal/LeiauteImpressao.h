#pragma once
// Layout pieces the DANFE and the DANFCE share: text styles and item tables whose
// description column takes the width the other columns leave.
#include <array>
#include <cstddef>
#include <string>

#include "reports/engine/Geometry.h"

namespace fiscal {

struct Coluna {
    const char* titulo;
    double largura;  // 0: the description, which takes what the others leave
    report::HAlign alinhamento;
};

// The widths of the columns across the table's width.
template <std::size_t N>
std::array<double, N> LargurasColunas(const std::array<Coluna, N>& colunas, double largura) {
    double fixas = 0;
    for (const Coluna& coluna : colunas) fixas += coluna.largura;
    std::array<double, N> larguras{};
    for (std::size_t k = 0; k < N; ++k) larguras[k] = colunas[k].largura > 0 ? colunas[k].largura : largura - fixas;
    return larguras;
}

struct Fonte {
    const char* familia;
    double padding;  // mm around the text in its cell
};

inline report::TextStyle Estilo(const Fonte& fonte, double tamanho, bool negrito = false,
                                report::HAlign horizontal = report::HAlign::Left, bool quebra = true,
                                report::VAlign vertical = report::VAlign::Top) {
    report::TextStyle estilo;
    estilo.font.family = fonte.familia;
    estilo.font.size = tamanho;
    estilo.font.bold = negrito;
    estilo.halign = horizontal;
    estilo.valign = vertical;
    estilo.wordWrap = quebra;
    estilo.padding = fonte.padding;
    return estilo;
}

} // namespace fiscal
