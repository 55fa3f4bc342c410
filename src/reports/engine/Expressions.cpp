#include "reports/engine/Expressions.h"

#include "platform/Regional.h"
#include "platform/Text.h"
#include "reports/engine/Geometry.h"

#include <cctype>

namespace report {
namespace {

bool IsIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Position of `wanted` outside double quotes and angle brackets, or npos.
std::size_t FindOutside(std::string_view text, char wanted, std::size_t from = 0) {
    bool quoted = false;
    int angle = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '<') ++angle;
        else if (!quoted && c == '>' && angle > 0) --angle;
        else if (!quoted && angle == 0 && c == wanted) return i;
    }
    return std::string_view::npos;
}

[[noreturn]] void Invalid(std::string_view source) {
    throw ReportError("Expressão não reconhecida: [" + std::string(source) + "]");
}

// "%2,2n" / "%2.2n" (grouped), "%2.2f" (not grouped), or a FormatFloat pattern.
DisplayFormat NumberFormat(std::string_view mask, std::string_view source) {
    DisplayFormat format = DisplayFormat::Of(DisplayFormat::Kind::Number);
    if (mask.empty() || mask.front() != '%') {
        if (mask.empty()) Invalid(source);
        format.pattern = std::string(mask);
        return format;
    }
    const std::size_t separator = mask.find_first_of(".,");
    const char type = mask.back();
    if (separator == std::string_view::npos || (type != 'n' && type != 'f')) Invalid(source);
    const std::string_view places = mask.substr(separator + 1, mask.size() - separator - 2);
    int decimals = 0;
    if (!platform::TryStrToInt(places, decimals) || decimals < 0 || decimals > 10) Invalid(source);
    if (type == 'n') format.decimals = decimals;
    else format.pattern = decimals ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
    return format;
}

Expression ParseExpression(std::string_view source) {
    Expression expression;
    expression.source = std::string(source);
    std::string_view body = platform::Trim(source);
    std::size_t hash = FindOutside(body, '#');
    while (hash != std::string_view::npos && (hash == 0 || body[hash - 1] != ' ')) hash = FindOutside(body, '#', hash + 1);
    if (hash != std::string_view::npos) {
        const std::string_view suffix = platform::Trim(body.substr(hash + 1));
        body = platform::Trim(body.substr(0, hash));
        if (suffix.empty()) Invalid(source);
        if (suffix.front() == 'n') expression.format = NumberFormat(platform::Trim(suffix.substr(1)), source);
        else if (suffix.front() == 'd') {
            expression.format = DisplayFormat::Of(DisplayFormat::Kind::Date);
            expression.format->pattern = std::string(platform::Trim(suffix.substr(1)));
        } else Invalid(source);
    }

    if (auto field = ParseFieldRef(body)) {
        expression.kind = Expression::Kind::Field;
        expression.field = *field;
        return expression;
    }
    std::string_view name = body;
    if (name.size() > 2 && name.front() == '<' && name.back() == '>') name = name.substr(1, name.size() - 2);
    if (name == "Page#" || name == "Page") expression.kind = Expression::Kind::Page;
    else if (name == "TotalPages#" || name == "TotalPages") expression.kind = Expression::Kind::TotalPages;
    else if (name == "Date") expression.kind = Expression::Kind::Date;
    else if (name == "Time") expression.kind = Expression::Kind::Time;
    else if (IsIdentifier(name)) {
        expression.kind = Expression::Kind::Variable;
        expression.name = std::string(name);
    } else {
        const std::size_t open = body.find('(');
        if (open == std::string_view::npos || body.back() != ')') Invalid(source);
        const std::string function(platform::Trim(body.substr(0, open)));
        const std::string_view arguments = body.substr(open + 1, body.size() - open - 2);
        const std::size_t comma = FindOutside(arguments, ',');
        const std::string_view first = platform::Trim(arguments.substr(0, comma));
        const std::string_view band =
            comma == std::string_view::npos ? std::string_view{} : platform::Trim(arguments.substr(comma + 1));
        if (!band.empty() && !IsIdentifier(band)) Invalid(source);
        if (platform::SameText(function, "SUM")) {
            const auto field = ParseFieldRef(first);
            if (!field) Invalid(source);
            expression.kind = Expression::Kind::Sum;
            expression.field = *field;
            expression.name = std::string(band);
        } else if (platform::SameText(function, "COUNT") && comma == std::string_view::npos && IsIdentifier(first)) {
            expression.kind = Expression::Kind::Count;
            expression.name = std::string(first);
        } else {
            Invalid(source);
        }
    }
    return expression;
}

} // namespace

std::optional<FieldRef> ParseFieldRef(std::string_view text) {
    text = platform::Trim(text);
    if (text.size() > 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view dataSet = text.substr(0, dot);
    std::string_view field = text.substr(dot + 1);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    if (!IsIdentifier(dataSet) || field.empty() || field.find('"') != std::string_view::npos ||
        !IsIdentifier(field))
        return std::nullopt;
    return FieldRef{std::string(dataSet), std::string(field)};
}

bool TextTemplate::HasExpressions() const {
    for (const auto& segment : segments)
        if (std::holds_alternative<Expression>(segment)) return true;
    return false;
}

TextTemplate ParseTemplate(std::string_view text) {
    TextTemplate result;
    std::string literal;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '[') {
            literal.push_back(text[i++]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '[') {
            literal.push_back('[');
            i += 2;
            continue;
        }
        std::size_t close = i + 1;
        bool quoted = false;
        while (close < text.size() && (quoted || text[close] != ']')) {
            if (text[close] == '"') quoted = !quoted;
            ++close;
        }
        if (close >= text.size())
            throw ReportError("Colchete sem fechamento no texto \"" + std::string(text) + "\"");
        if (!literal.empty()) result.segments.emplace_back(std::move(literal));
        literal.clear();
        result.segments.emplace_back(ParseExpression(text.substr(i + 1, close - i - 1)));
        i = close + 1;
    }
    if (!literal.empty()) result.segments.emplace_back(std::move(literal));
    return result;
}

std::string EscapeTemplate(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        out.push_back(c);
        if (c == '[') out.push_back('[');
    }
    return out;
}

} // namespace report
