#include "reports/engine/Design.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace report {

ReportObject& Band::Add(ObjectKind kind, std::string objectName, Rect bounds, std::string objectText) {
    ReportObject& object = objects.emplace_back();
    object.kind = kind;
    object.name = std::move(objectName);
    object.bounds = bounds;
    object.text = std::move(objectText);
    return object;
}

Band& Design::AddBand(std::string bandName, BandKind kind, double height) {
    Band& band = bands.emplace_back();
    band.name = std::move(bandName);
    band.kind = kind;
    band.height = height;
    return band;
}

Band* Design::FindBand(std::string_view bandName) {
    for (Band& band : bands)
        if (platform::SameText(band.name, bandName)) return &band;
    return nullptr;
}

const Band* Design::FindBand(std::string_view bandName) const {
    return const_cast<Design*>(this)->FindBand(bandName);
}

ReportObject* Design::FindObject(std::string_view objectName) {
    for (Band& band : bands)
        for (ReportObject& object : band.objects)
            if (platform::SameText(object.name, objectName)) return &object;
    return nullptr;
}

bool Design::RemoveBand(std::string_view bandName) {
    const auto found = std::find_if(bands.begin(), bands.end(),
                                    [&](const Band& band) { return platform::SameText(band.name, bandName); });
    if (found == bands.end()) return false;
    bands.erase(found);
    return true;
}

void Reorient(Design& design, Orientation orientation) {
    const double before = design.page.ContentWidth();
    design.page.orientation = orientation;
    const double after = design.page.ContentWidth();
    if (before <= 0 || after <= 0 || before == after) return;
    const double scale = after / before;
    for (Band& band : design.bands)
        for (ReportObject& object : band.objects) {
            object.bounds.left *= scale;
            object.bounds.width *= scale;
        }
}

namespace {

void CheckRange(double value, double low, double high, const std::string& what) {
    if (!std::isfinite(value) || value < low || value > high)
        throw ReportError("Valor fora dos limites em " + what);
}

std::string Upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

} // namespace

void ValidateDesign(const Design& design) {
    const PageSetup& page = design.page;
    CheckRange(page.paper.width, 20, 2000, "largura do papel");
    CheckRange(page.paper.height, 20, 2000, "altura do papel");
    for (double margin : {page.marginLeft, page.marginTop, page.marginRight, page.marginBottom})
        CheckRange(margin, 0, 100, "margem da página");
    if (page.ContentWidth() <= 0) throw ReportError("Margens maiores que a página");

    std::set<std::string> names;
    const auto addName = [&](const std::string& name, const char* what) {
        if (name.empty()) throw ReportError(std::string(what) + " sem nome");
        if (!names.insert(Upper(name)).second) throw ReportError("Nome repetido no modelo: " + name);
    };
    int masters = 0;
    for (const Band& band : design.bands) {
        addName(band.name, "Banda");
        CheckRange(band.height, 0, 2000, "altura da banda " + band.name);
        if (band.kind == BandKind::MasterData && ++masters > 1)
            throw ReportError("Mais de uma banda de dados: " + band.name);
        if (band.kind == BandKind::GroupFooter) {
            const Band* header = design.FindBand(band.group);
            if (!header || header->kind != BandKind::GroupHeader)
                throw ReportError("Rodapé de grupo " + band.name + " sem cabeçalho de grupo \"" + band.group + "\"");
        }
        for (const ReportObject& object : band.objects) {
            addName(object.name, "Objeto");
            const std::string where = "objeto " + object.name;
            CheckRange(object.bounds.left, -2000, 2000, where);
            CheckRange(object.bounds.top, -2000, 2000, where);
            CheckRange(object.bounds.width, -2000, 2000, where);
            CheckRange(object.bounds.height, -2000, 2000, where);
            CheckRange(object.style.font.size, 1, 200, "fonte do " + where);
            CheckRange(object.style.padding, 0, 50, "espaçamento do " + where);
            CheckRange(object.frame.width, 0, 20, "linha do " + where);
        }
    }
}

} // namespace report
