#include "reports/engine/DataSource.h"

#include "platform/Text.h"
#include "reports/engine/Geometry.h"

namespace report {

int DataSource::FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (platform::SameText(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void MemoryDataSource::AddRow(std::vector<db::Variant> values) {
    if (values.size() != fields_.size())
        throw ReportError("Linha com " + std::to_string(values.size()) + " valores para " +
                          std::to_string(fields_.size()) + " campos");
    rows_.push_back(std::move(values));
}

namespace {

FieldInfo InfoOf(const db::FieldDef& def) {
    FieldInfo info;
    info.name = def.name;
    switch (def.type) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
        case db::FieldType::Float:
            info.kind = def.exact ? FieldKind::Decimal : def.type == db::FieldType::Float ? FieldKind::Float : FieldKind::Integer;
            info.scale = def.scale;
            break;
        case db::FieldType::Date: info.kind = FieldKind::Date; break;
        case db::FieldType::Time: info.kind = FieldKind::Time; break;
        case db::FieldType::DateTime: info.kind = FieldKind::DateTime; break;
        case db::FieldType::Boolean: info.kind = FieldKind::Boolean; break;
        case db::FieldType::Blob: info.kind = FieldKind::Blob; break;
        default: info.kind = FieldKind::Text; break;
    }
    return info;
}

} // namespace

DataSetSource::DataSetSource(db::DataSet& dataSet) : dataSet_(dataSet) {
    if (!dataSet_.Active()) throw ReportError("Dataset " + dataSet_.Name() + " fechado");
    for (const db::FieldDef& def : dataSet_.FieldDefs()) fields_.push_back(InfoOf(def));
}

std::size_t DataSetSource::RowCount() const { return static_cast<std::size_t>(dataSet_.RecordCount()); }

void DataSetSource::Seek(std::size_t row) {
    const auto current = static_cast<std::size_t>(dataSet_.RecNo());  // 1-based
    if (current == row + 1) return;
    if (current != row) {
        dataSet_.First();
        for (std::size_t i = 0; i < row; ++i) dataSet_.Next();
    } else {
        dataSet_.Next();
    }
}

const db::Variant& DataSetSource::Value(std::size_t field) const { return dataSet_.Fields(field).Value(); }

} // namespace report
