#include "platform/IniFile.h"

#include "platform/Encoding.h"
#include "platform/FileReplacement.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace platform {
namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Strictly valid UTF-8 holding at least one multi-byte sequence.
bool LooksLikeUtf8(std::string_view bytes) {
    bool multiByte = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length;
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3;
        else if (c >= 0xF0 && c <= 0xF4) length = 4;
        else return false;
        if (i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        multiByte |= length > 1;
        i += length;
    }
    return multiByte;
}

bool IsSectionHeader(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == '['; }

std::string_view SectionName(std::string_view trimmed) {
    trimmed.remove_prefix(1);
    return Trim(trimmed.substr(0, trimmed.find(']')));
}

void RefuseLineBreak(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("INI text with a line break: " + std::string(text));
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::error_code missing;
    if (!std::filesystem::exists(path_, missing)) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path_);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("Cannot read " + path_);
    Parse(std::move(bytes));
}

IniFile IniFile::FromText(std::string_view bytes) {
    IniFile ini;
    ini.Parse(std::string(bytes));
    return ini;
}

void IniFile::Parse(std::string bytes) {
    if (bytes.starts_with(Utf8Bom)) {
        bom_ = Utf8Bom;
        bytes.erase(0, Utf8Bom.size());
        encoding_ = Encoding::Utf8;
    } else if (LooksLikeUtf8(bytes)) {
        encoding_ = Encoding::Utf8;
    }

    bool breakSeen = false;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        if (newline == std::string::npos) {
            lines_.push_back({bytes.substr(start), ""});
            break;
        }
        const bool crlf = newline > start && bytes[newline - 1] == '\r';
        const size_t end = crlf ? newline - 1 : newline;
        lines_.push_back({bytes.substr(start, end - start), crlf ? "\r\n" : "\n"});
        if (!breakSeen) lineBreak_ = lines_.back().terminator;
        breakSeen = true;
        start = newline + 1;
    }
}

std::string IniFile::Decode(std::string_view bytes) const {
    return encoding_ == Encoding::Utf8 ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::string IniFile::Encode(std::string_view text) const {
    return encoding_ == Encoding::Utf8 ? std::string(text) : Utf8ToCp1252(text);
}

bool IniFile::FindSection(std::string_view section, size_t& begin, size_t& end) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string text = Decode(lines_[i].raw);
        const std::string_view trimmed = Trim(text);
        if (!IsSectionHeader(trimmed) || !SameText(SectionName(trimmed), Trim(section))) continue;
        begin = i + 1;
        end = begin;
        while (end < lines_.size() && !IsSectionHeader(Trim(lines_[end].raw))) ++end;
        return true;
    }
    return false;
}

std::vector<IniFile::Entry> IniFile::Entries(size_t begin, size_t end) const {
    std::vector<Entry> entries;
    for (size_t i = begin; i < end; ++i) {
        const std::string text = Decode(lines_[i].raw);
        const std::string_view trimmed = Trim(text);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        const size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(trimmed.substr(0, equals));
        if (key.empty()) continue;
        std::string_view value = Trim(trimmed.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        entries.push_back({std::string(key), std::string(value), i});
    }
    return entries;
}

bool IniFile::SectionExists(std::string_view section) const {
    size_t begin, end;
    return FindSection(section, begin, end);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    size_t begin, end;
    if (!FindSection(section, begin, end)) return false;
    for (const Entry& entry : Entries(begin, end))
        if (SameText(entry.key, Trim(key))) return true;
    return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    size_t begin, end;
    if (FindSection(section, begin, end))
        for (const Entry& entry : Entries(begin, end))
            if (SameText(entry.key, Trim(key))) return entry.value;
    return std::string(defaultValue);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> values;
    size_t begin, end;
    if (FindSection(section, begin, end))
        for (Entry& entry : Entries(begin, end)) values.emplace_back(std::move(entry.key), std::move(entry.value));
    return values;
}

void IniFile::InsertLine(size_t at, std::string text) {
    if (at > 0 && lines_[at - 1].terminator.empty()) lines_[at - 1].terminator = lineBreak_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{Encode(text), lineBreak_});
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    RefuseLineBreak(section);
    RefuseLineBreak(key);
    RefuseLineBreak(value);
    section = Trim(section);
    key = Trim(key);

    size_t begin, end;
    if (!FindSection(section, begin, end)) {
        if (!lines_.empty() && !Trim(lines_.back().raw).empty()) InsertLine(lines_.size(), "");
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    for (const Entry& entry : Entries(begin, end)) {
        if (!SameText(entry.key, key)) continue;
        std::string& raw = lines_[entry.line].raw;
        raw = raw.substr(0, raw.find('=') + 1) + Encode(value);
        return;
    }
    size_t at = end;
    while (at > begin && Trim(lines_[at - 1].raw).empty()) --at;
    InsertLine(at, std::string(key) + "=" + std::string(value));
}

void IniFile::UpdateFile() const {
    std::string bytes = bom_;
    for (const Line& line : lines_) bytes += line.raw + line.terminator;

    if (path_.empty()) throw std::runtime_error("No file to write: the INI text was read from memory");
    struct stat original{};
    const bool existing = stat(path_.c_str(), &original) == 0;
    unsigned mode = existing ? (original.st_mode & 07777) : 0644;
    if (ownerOnly_) mode &= 0600;
    FileReplacement file(path_, mode);
    // The service runs as another user than the one who edits the file: the file stays
    // theirs, or is not rewritten at all.
    if (existing) file.SetOwner(original.st_uid, original.st_gid);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace platform
