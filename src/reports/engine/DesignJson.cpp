#include "reports/engine/DesignJson.h"

#include "platform/Base64.h"
#include "platform/Json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <utility>

namespace report {
namespace {

using Json = nlohmann::json;                 // read
using OrderedJson = nlohmann::ordered_json;  // written, members in the order above
constexpr const char* kFormat = "brelix-report";
constexpr int kVersion = 1;

template <typename E, std::size_t N>
using Names = std::array<std::pair<E, const char*>, N>;

constexpr Names<BandKind, 8> kBandKinds{{{BandKind::PageHeader, "pageHeader"},
                                         {BandKind::ColumnHeader, "columnHeader"},
                                         {BandKind::GroupHeader, "groupHeader"},
                                         {BandKind::MasterData, "masterData"},
                                         {BandKind::GroupFooter, "groupFooter"},
                                         {BandKind::DataFooter, "dataFooter"},
                                         {BandKind::Summary, "summary"},
                                         {BandKind::PageFooter, "pageFooter"}}};
constexpr Names<ObjectKind, 7> kObjectKinds{{{ObjectKind::Text, "text"},
                                             {ObjectKind::SystemText, "systemText"},
                                             {ObjectKind::Line, "line"},
                                             {ObjectKind::Shape, "shape"},
                                             {ObjectKind::Picture, "picture"},
                                             {ObjectKind::Barcode, "barcode"},
                                             {ObjectKind::CheckBox, "checkBox"}}};
constexpr Names<HAlign, 3> kHAligns{{{HAlign::Left, "left"}, {HAlign::Center, "center"}, {HAlign::Right, "right"}}};
constexpr Names<VAlign, 3> kVAligns{{{VAlign::Top, "top"}, {VAlign::Center, "center"}, {VAlign::Bottom, "bottom"}}};
constexpr Names<DisplayFormat::Kind, 7> kFormats{{{DisplayFormat::Kind::Auto, "auto"},
                                                  {DisplayFormat::Kind::Text, "text"},
                                                  {DisplayFormat::Kind::Number, "number"},
                                                  {DisplayFormat::Kind::Money, "money"},
                                                  {DisplayFormat::Kind::Date, "date"},
                                                  {DisplayFormat::Kind::Time, "time"},
                                                  {DisplayFormat::Kind::DateTime, "dateTime"}}};
constexpr Names<Orientation, 2> kOrientations{{{Orientation::Portrait, "portrait"},
                                               {Orientation::Landscape, "landscape"}}};
constexpr Names<BarcodeKind, 2> kBarcodes{{{BarcodeKind::Code128, "code128"}, {BarcodeKind::QrCode, "qrcode"}}};

template <typename E, std::size_t N>
const char* NameOf(const Names<E, N>& names, E value) {
    for (const auto& [item, name] : names)
        if (item == value) return name;
    return names.front().second;
}

std::string ColorText(Color color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(color.rgb & 0xFFFFFF));
    return text;
}

OrderedJson FontJson(const Font& font) {
    return OrderedJson{{"family", font.family}, {"size", font.size}, {"bold", font.bold}, {"italic", font.italic},
                {"color", ColorText(font.color)}};
}

OrderedJson FrameJson(const Frame& frame) {
    return OrderedJson{{"left", frame.left},   {"top", frame.top},     {"right", frame.right},
                {"bottom", frame.bottom}, {"width", frame.width}, {"color", ColorText(frame.color)}};
}

OrderedJson ObjectJson(const ReportObject& object) {
    OrderedJson json{{"kind", NameOf(kObjectKinds, object.kind)},
              {"name", object.name},
              {"left", object.bounds.left},
              {"top", object.bounds.top},
              {"width", object.bounds.width},
              {"height", object.bounds.height}};
    if (!object.text.empty()) json["text"] = object.text;
    json["font"] = FontJson(object.style.font);
    json["halign"] = NameOf(kHAligns, object.style.halign);
    json["valign"] = NameOf(kVAligns, object.style.valign);
    json["wordWrap"] = object.style.wordWrap;
    json["padding"] = object.style.padding;
    json["format"] = OrderedJson{{"kind", NameOf(kFormats, object.format.kind)},
                          {"decimals", object.format.decimals},
                          {"pattern", object.format.pattern}};
    json["frame"] = FrameJson(object.frame);
    if (object.filled) json["fill"] = ColorText(object.fill);
    if (!object.image.empty()) json["image"] = platform::Base64Encode(object.image);
    json["keepAspect"] = object.keepAspect;
    if (object.kind == ObjectKind::Barcode) json["barcode"] = NameOf(kBarcodes, object.barcode);
    return json;
}

// ---- reading ----

// Reading keeps the path of the member being read, for the message of a fault.
class Reader {
public:
    Reader(const Json& json, std::string path) : json_(json), path_(std::move(path)) {
        if (!json_.is_object()) Fail("não é um objeto");
    }

    [[noreturn]] void Fail(const std::string& what) const { throw ReportError("Modelo inválido: " + path_ + " " + what); }

    const Json* Find(const char* key) const {
        const auto found = json_.find(key);
        return found == json_.end() ? nullptr : &*found;
    }
    std::string Path(const char* key) const { return path_ + "." + key; }

    std::string Text(const char* key, std::string fallback = {}) const {
        const Json* value = Find(key);
        if (!value) return fallback;
        if (!value->is_string()) Reader(Json::object(), Path(key)).Fail("não é um texto");
        return value->get<std::string>();
    }
    double Number(const char* key, double fallback) const {
        const Json* value = Find(key);
        if (!value) return fallback;
        if (!value->is_number()) Reader(Json::object(), Path(key)).Fail("não é um número");
        return value->get<double>();
    }
    bool Flag(const char* key, bool fallback) const {
        const Json* value = Find(key);
        if (!value) return fallback;
        if (!value->is_boolean()) Reader(Json::object(), Path(key)).Fail("não é verdadeiro ou falso");
        return value->get<bool>();
    }
    Color ColorOf(const char* key, Color fallback) const {
        const std::string text = Text(key);
        if (text.empty()) return fallback;
        unsigned rgb = 0;
        int used = 0;
        if (text.size() != 7 || std::sscanf(text.c_str(), "#%6x%n", &rgb, &used) != 1 || used != 7)
            Reader(Json::object(), Path(key)).Fail("não é uma cor #RRGGBB");
        return Color{rgb};
    }
    template <typename E, std::size_t N>
    E Choice(const char* key, const Names<E, N>& names, E fallback) const {
        const std::string text = Text(key);
        if (text.empty()) return fallback;
        for (const auto& [item, name] : names)
            if (text == name) return item;
        Reader(Json::object(), Path(key)).Fail("desconhecido: " + text);
    }
    Reader Child(const char* key) const {
        const Json* value = Find(key);
        static const Json empty = Json::object();
        return Reader(value ? *value : empty, Path(key));
    }
    const Json& Array(const char* key) const {
        static const Json empty = Json::array();
        const Json* value = Find(key);
        if (!value) return empty;
        if (!value->is_array()) Reader(Json::object(), Path(key)).Fail("não é uma lista");
        return *value;
    }
    const std::string& PathText() const { return path_; }

private:
    const Json& json_;
    std::string path_;
};

Font ReadFont(const Reader& r) {
    Font font;
    font.family = r.Text("family", font.family);
    font.size = r.Number("size", font.size);
    font.bold = r.Flag("bold", false);
    font.italic = r.Flag("italic", false);
    font.color = r.ColorOf("color", kBlack);
    return font;
}

Frame ReadFrame(const Reader& r) {
    Frame frame;
    frame.left = r.Flag("left", false);
    frame.top = r.Flag("top", false);
    frame.right = r.Flag("right", false);
    frame.bottom = r.Flag("bottom", false);
    frame.width = r.Number("width", frame.width);
    frame.color = r.ColorOf("color", kBlack);
    return frame;
}

ReportObject ReadObject(const Reader& r) {
    ReportObject object;
    object.kind = r.Choice("kind", kObjectKinds, ObjectKind::Text);
    object.name = r.Text("name");
    object.bounds = Rect{r.Number("left", 0), r.Number("top", 0), r.Number("width", 0), r.Number("height", 0)};
    object.text = r.Text("text");
    object.style.font = ReadFont(r.Child("font"));
    object.style.halign = r.Choice("halign", kHAligns, HAlign::Left);
    object.style.valign = r.Choice("valign", kVAligns, VAlign::Top);
    object.style.wordWrap = r.Flag("wordWrap", true);
    object.style.padding = r.Number("padding", object.style.padding);
    const Reader format = r.Child("format");
    object.format.kind = format.Choice("kind", kFormats, DisplayFormat::Kind::Auto);
    object.format.decimals = static_cast<int>(format.Number("decimals", 2));
    object.format.pattern = format.Text("pattern");
    if (object.format.decimals < 0 || object.format.decimals > 10) format.Fail("decimals fora dos limites");
    object.frame = ReadFrame(r.Child("frame"));
    object.filled = r.Find("fill") != nullptr;
    object.fill = r.ColorOf("fill", kWhite);
    if (const std::string image = r.Text("image"); !image.empty()) {
        try {
            object.image = platform::Base64Decode(image);
        } catch (const std::invalid_argument&) {
            Reader(Json::object(), r.Path("image")).Fail("não está em Base64");
        }
    }
    object.keepAspect = r.Flag("keepAspect", true);
    object.barcode = r.Choice("barcode", kBarcodes, BarcodeKind::Code128);
    return object;
}

Band ReadBand(const Reader& r) {
    Band band;
    band.name = r.Text("name");
    if (!r.Find("kind")) r.Fail("sem kind");
    band.kind = r.Choice("kind", kBandKinds, BandKind::MasterData);
    band.height = r.Number("height", band.height);
    band.firstPageOnly = r.Flag("firstPageOnly", false);
    band.reprintOnNewPage = r.Flag("reprintOnNewPage", false);
    band.condition = r.Text("condition");
    band.dataSet = r.Text("dataSet");
    band.group = r.Text("group");
    const Json& objects = r.Array("objects");
    for (std::size_t i = 0; i < objects.size(); ++i)
        band.objects.push_back(ReadObject(Reader(objects[i], r.Path("objects") + "[" + std::to_string(i) + "]")));
    return band;
}

} // namespace

std::string SaveDesign(const Design& design) {
    OrderedJson bands = OrderedJson::array();
    for (const Band& band : design.bands) {
        OrderedJson json{{"name", band.name}, {"kind", NameOf(kBandKinds, band.kind)}, {"height", band.height}};
        if (band.firstPageOnly) json["firstPageOnly"] = true;
        if (band.reprintOnNewPage) json["reprintOnNewPage"] = true;
        if (!band.condition.empty()) json["condition"] = band.condition;
        if (!band.dataSet.empty()) json["dataSet"] = band.dataSet;
        if (!band.group.empty()) json["group"] = band.group;
        OrderedJson objects = OrderedJson::array();
        for (const ReportObject& object : band.objects) objects.push_back(ObjectJson(object));
        json["objects"] = std::move(objects);
        bands.push_back(std::move(json));
    }
    OrderedJson variables = OrderedJson::object();
    for (const auto& [name, value] : design.variables) variables[name] = value.AsString();
    const PageSetup& page = design.page;
    OrderedJson json{{"format", kFormat},
              {"version", kVersion},
              {"name", design.name},
              {"page",
               {{"width", page.paper.width},
                {"height", page.paper.height},
                {"orientation", NameOf(kOrientations, page.orientation)},
                {"margins",
                 {{"left", page.marginLeft},
                  {"top", page.marginTop},
                  {"right", page.marginRight},
                  {"bottom", page.marginBottom}}}}},
              {"variables", std::move(variables)},
              {"bands", std::move(bands)}};
    return json.dump(1);
}

Design LoadDesign(std::string_view bytes) {
    if (bytes.size() > kMaxDesignBytes)
        throw ReportError("Modelo grande demais (" + std::to_string(bytes.size()) + " bytes)");
    Json json;
    try {
        json = platform::ParseJson(bytes);
    } catch (const platform::JsonError& e) {
        throw ReportError(std::string("Modelo em formato desconhecido (não é JSON): ") + e.what());
    }
    if (!json.is_object() || json.value("format", Json()) != kFormat)
        throw ReportError("Modelo em formato desconhecido (sem \"format\": \"brelix-report\")");
    const Reader root(json, "modelo");
    if (root.Number("version", 0) != kVersion)
        throw ReportError("Versão de modelo não suportada: " + json["version"].dump());

    Design design;
    design.name = root.Text("name");
    const Reader page = root.Child("page");
    design.page.paper = PageSize{page.Number("width", kA4.width), page.Number("height", kA4.height)};
    design.page.orientation = page.Choice("orientation", kOrientations, Orientation::Portrait);
    const Reader margins = page.Child("margins");
    design.page.marginLeft = margins.Number("left", 10);
    design.page.marginTop = margins.Number("top", 10);
    design.page.marginRight = margins.Number("right", 10);
    design.page.marginBottom = margins.Number("bottom", 10);
    const Reader variables = root.Child("variables");
    if (const auto found = json.find("variables"); found != json.end())
        for (const auto& [name, value] : found->items()) design.variables[name] = variables.Text(name.c_str());
    const Json& bands = root.Array("bands");
    for (std::size_t i = 0; i < bands.size(); ++i)
        design.bands.push_back(ReadBand(Reader(bands[i], "modelo.bands[" + std::to_string(i) + "]")));
    ValidateDesign(design);
    return design;
}

} // namespace report
