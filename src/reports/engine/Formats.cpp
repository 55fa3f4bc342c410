#include "reports/engine/Formats.h"

#include "platform/DateTime.h"
#include "platform/Regional.h"

#include <algorithm>

namespace report {

std::string FormatNumber(double value, int decimals) {
    const int places = std::clamp(decimals, 0, 10);
    return platform::FormatFloat(places ? ",0." + std::string(places, '0') : ",0", value);
}

std::string FormatMoney(double value) {
    const std::string number = FormatNumber(value, 2);
    return number.front() == '-' ? "-R$ " + number.substr(1) : "R$ " + number;
}

std::string FormatAmount(double value, int places) {
    return platform::FormatFloat(",0.00" + std::string(std::clamp(places, 2, kMostPlaces) - 2, '#'), value);
}

namespace {

bool IsNumber(const db::Variant& value) { return value.IsInteger() || value.IsFloat(); }

std::string Moment(const db::Variant& value, const std::string& pattern, const char* standard) {
    if (!value.IsDateTime()) return value.AsString();
    return platform::FormatDateTime(pattern.empty() ? standard : pattern, value.AsDateTime());
}

std::string Automatic(const db::Variant& value, const FieldInfo* field) {
    if (!field) return value.IsFloat() ? platform::FloatToStr(value.AsFloat()) : value.AsString();
    switch (field->kind) {
        case FieldKind::Decimal:
        case FieldKind::Float:
            if (!IsNumber(value)) return value.AsString();
            return field->money ? FormatMoney(value.AsFloat())
                                : FormatAmount(value.AsFloat(), field->kind == FieldKind::Decimal ? field->scale : kMostPlaces);
        case FieldKind::Integer:
            return field->money && IsNumber(value) ? FormatMoney(value.AsFloat()) : value.AsString();
        case FieldKind::Date: return Moment(value, {}, "dd/mm/yyyy");
        case FieldKind::Time: return Moment(value, {}, "hh:nn:ss");
        case FieldKind::Blob: return {};
        default: return value.AsString();
    }
}

} // namespace

std::string FormatValue(const db::Variant& value, const DisplayFormat& format, const FieldInfo* field) {
    if (value.IsNull()) return {};
    switch (format.kind) {
        case DisplayFormat::Kind::Auto: return Automatic(value, field);
        case DisplayFormat::Kind::Text: return value.AsString();
        case DisplayFormat::Kind::Number:
            if (!IsNumber(value)) return value.AsString();
            return format.pattern.empty() ? FormatNumber(value.AsFloat(), format.decimals)
                                          : platform::FormatFloat(format.pattern, value.AsFloat());
        case DisplayFormat::Kind::Money: return IsNumber(value) ? FormatMoney(value.AsFloat()) : value.AsString();
        case DisplayFormat::Kind::Date: return Moment(value, format.pattern, "dd/mm/yyyy");
        case DisplayFormat::Kind::Time: return Moment(value, format.pattern, "hh:nn:ss");
        case DisplayFormat::Kind::DateTime: return Moment(value, format.pattern, "dd/mm/yyyy hh:nn:ss");
    }
    return value.AsString();
}

} // namespace report
