#pragma once
// Windows-style INI files: "[section]" headers and "key=value" lines, sections and keys
// matched without regard to (ASCII) case. Writing changes only the line concerned and
// keeps every other byte of the file as it was.
//
// Text goes in and out as UTF-8. A file that starts with a UTF-8 byte-order mark, or whose
// bytes are valid UTF-8 with some non-ASCII character, is UTF-8 and stays so; any other
// file (plain ASCII included, and a new file) is CP1252, as the suite's programs write it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads the file when it exists (a missing file reads as empty); throws
    // std::runtime_error when an existing file cannot be read.
    explicit IniFile(std::string path);
    // The contents of a file held in memory, for reading only (there is no file to update).
    static IniFile FromText(std::string_view bytes);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The value with blanks around it removed and one pair of enclosing quotes taken off.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Every key of the section with its value, in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    // Changes the key's value, adding the key at the end of its section or the section at
    // the end of the file when missing. Throws std::invalid_argument for a line break in
    // any of the texts, which would change the file's structure.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // From now on the file is written readable and writable by its owner only (it holds
    // secrets); otherwise UpdateFile keeps the mode it had (0644 for a new file).
    void RestrictToOwner() { ownerOnly_ = true; }
    // Writes the contents back (through a new file renamed over the old one), keeping the
    // file's owner and group; throws std::runtime_error when that fails (the file then
    // stays as it was).
    void UpdateFile() const;

private:
    enum class Encoding { Cp1252, Utf8 };

    IniFile() = default;
    void Parse(std::string bytes);
    struct Line {
        std::string raw;         // bytes as in the file, without the line break
        std::string terminator;  // the line break that followed it ("" for a last line without one)
    };
    struct Entry {
        std::string key, value;
        size_t line;
    };

    std::string Decode(std::string_view bytes) const;
    std::string Encode(std::string_view text) const;
    // Index range [begin, end) of the lines of the first section with that name.
    bool FindSection(std::string_view section, size_t& begin, size_t& end) const;
    std::vector<Entry> Entries(size_t begin, size_t end) const;
    void InsertLine(size_t at, std::string text);

    std::string path_;
    Encoding encoding_ = Encoding::Cp1252;
    std::string bom_;
    std::string lineBreak_ = "\r\n";
    std::vector<Line> lines_;
    bool ownerOnly_ = false;
};

} // namespace platform
