#pragma once
// The column templates the grid-layout module builds its grids from (internal to it).
#include <string>
#include <utility>
#include <vector>

#include "reports/UnitDataGrid.h"

// A visible column with its own settings.
struct TModeloColuna {
    TModeloColuna(std::string campo, std::string titulo, int largura = kLarguraColunaPadrao,
                  TAlignment dados = taLeftJustify, TAlignment alinhamentoTitulo = taLeftJustify)
        : Campo(std::move(campo)), Titulo(std::move(titulo)), Largura(largura), Dados(dados),
          AlinhamentoTitulo(alinhamentoTitulo) {}

    std::string Campo;
    std::string Titulo;
    int Largura;
    TAlignment Dados;
    TAlignment AlinhamentoTitulo;
};

// One grid: its name and number of columns; the fields known of it, in column order;
// and, where the screen's layout is known, its visible columns (every other known field
// is then a hidden column). Without a layout every known field is a visible column
// titled with its field name. Columns beyond the known fields are bound to no field.
struct TModeloGrid {
    TModeloGrid(std::string nome, int colunas, bool autoAjuste = false, std::string campos = {},
                std::vector<TModeloColuna> visiveis = {})
        : Nome(std::move(nome)), Colunas(colunas), AutoAjuste(autoAjuste), Campos(std::move(campos)),
          Visiveis(std::move(visiveis)) {}

    std::string Nome;
    int Colunas;
    bool AutoAjuste;  // the platform's auto-sizing grid
    std::string Campos;  // field names separated by blanks
    std::vector<TModeloColuna> Visiveis;
};

const std::vector<TModeloGrid>& ModelosGrid();
