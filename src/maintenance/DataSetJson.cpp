#include "maintenance/DataSetJson.h"

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/DateTime.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

nlohmann::ordered_json ValorJson(const db::Field& FCampo) {
    if (FCampo.IsNull()) return nullptr;
    switch (FCampo.DataType()) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::LargeInt: return FCampo.AsLargeInt();
    case db::FieldType::Float: return FCampo.AsFloat();
    case db::FieldType::Boolean: return FCampo.AsBoolean();
    case db::FieldType::Date: return platform::FormatDateTime("yyyy-MM-dd", FCampo.AsDateTime());
    case db::FieldType::Time: return platform::FormatDateTime("hh:mm:ss.zzz", FCampo.AsDateTime());
    case db::FieldType::DateTime: return platform::FormatDateTime("yyyy-MM-dd\"T\"hh:mm:ss.zzz", FCampo.AsDateTime());
    case db::FieldType::Blob: return platform::Base64Encode(FCampo.Value().AsString());
    default: return FCampo.AsString();
    }
}

} // namespace

std::string LowerCamelCase(std::string_view FNomeCampo) {
    std::string nome;
    bool maiuscula = false;
    for (char c : FNomeCampo) {
        if (c == '_') {
            maiuscula = !nome.empty();
            continue;
        }
        nome.push_back(maiuscula ? Upper(c) : Lower(c));
        maiuscula = false;
    }
    return nome;
}

std::string DataSetToJsonArray(db::DataSet& FDataSet) {
    auto linhas = nlohmann::ordered_json::array();
    if (!FDataSet.Active()) return linhas.dump();
    std::vector<std::string> nomes;
    for (const auto& def : FDataSet.FieldDefs()) nomes.push_back(LowerCamelCase(def.name));
    for (FDataSet.First(); !FDataSet.Eof(); FDataSet.Next()) {
        nlohmann::ordered_json linha = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < nomes.size(); ++i) linha[nomes[i]] = ValorJson(FDataSet.Fields(i));
        linhas.push_back(std::move(linha));
    }
    return linhas.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
