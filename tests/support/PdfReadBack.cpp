/*
 * Reads PDF files back by running command-line tools (pdftotext, pdfinfo, pdffonts, pdftoppm,
 * zbarimg) through ProgramOutput and parsing their text, HTML or image output into words, page
 * texts, fonts, sizes, grey pixels and barcode symbols. DrawnPdf makes a copy whose content
 * streams lose /ActualText, and the Drawn readers run the ordinary readers on that copy.
 * RenderGray, PdfBarcodes and DrawnPdf write their intermediate files beside the input PDF under
 * fixed names, so a later call on the same page overwrites the earlier file. KeepPages renders
 * every page to PNG in a folder chosen by an environment variable.
 */
#include "PdfReadBack.h"

#include "TempFolder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <sstream>
#include <stdexcept>

// The child gets this process's environment, so variables set by the test, such as HOME, reach the
// tools.
extern char** environ;

namespace testsupport {

// Runs the program with its stdout on a pipe, reads the pipe to end of file and only then waits
// for the child, so a large output cannot fill the pipe and stall both sides; stderr is left as it
// is.
std::string ProgramOutput(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child must not keep the read end open.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The char pointers point into argv, which must outlive the posix_spawnp call.
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH and returns an error number instead of setting
    // errno; pid is only meaningful when it returns 0.
    const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end before reading; otherwise read would never see
    // end of file, because one writer would stay open.
    close(pipeEnds[1]);
    std::string output;
    if (started == 0) {
        char buffer[65536];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    // The read end is closed before this throw, so a failed start leaves no descriptor behind.
    if (started != 0) throw std::runtime_error(program + " could not be started");
    int status = 0;
    waitpid(pid, &status, 0);
    // The message carries the raw waitpid status, not the exit code, so an exit code of 1 appears
    // as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed with status " + std::to_string(status));
    return output;
}

std::vector<std::string> PdfPages(const std::filesystem::path& pdf) {
    const std::string text = ProgramOutput("pdftotext", {"-layout", pdf.string(), "-"});
    std::vector<std::string> pages;
    std::size_t start = 0;
    // pdftotext ends every page with a form feed: "A\fB\f" yields {"A", "B"}, and a blank page
    // between two feeds yields an empty string.
    for (std::size_t feed; (feed = text.find('\f', start)) != std::string::npos; start = feed + 1)
        pages.push_back(text.substr(start, feed - start));
    // What follows the last feed becomes a page only if it holds something besides spaces and
    // newlines, so the usual empty tail adds nothing, while "A\fB" still yields two pages.
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos) pages.push_back(text.substr(start));
    return pages;
}

std::map<std::string, std::string> PdfInfo(const std::filesystem::path& pdf) {
    std::map<std::string, std::string> info;
    std::istringstream lines(ProgramOutput("pdfinfo", {pdf.string()}));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        // The split is at the first colon, so later colons stay in the value: "Page size:
        // 595.276 x 841.89 pts" gives key "Page size" and value "595.276 x 841.89 pts". A repeated
        // key keeps its last value.
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return info;
}

std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf) {
    // name  type  encoding  emb sub uni object ID; the first two lines are headings.
    std::vector<PdfFont> fonts;
    std::istringstream lines(ProgramOutput("pdffonts", {pdf.string()}));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) word.push_back(w);
        // Shorter lines, such as an empty one, carry no font row.
        if (word.size() < 8) continue;
        PdfFont font;
        font.name = word[0];
        // The type may be two words ("CID TrueType"); the encoding, emb, sub, uni and the
        // object number's two words follow it.
        for (std::size_t i = 1; i + 6 < word.size(); ++i) font.type += (font.type.empty() ? "" : " ") + word[i];
        // The emb column is fifth from the end; in the 9-word example above it is word[4].
        font.embedded = word[word.size() - 5] == "yes";
        fonts.push_back(font);
    }
    return fonts;
}

std::vector<std::string> PdfPageSizes(const std::filesystem::path& pdf) {
    std::vector<std::string> sizes;
    std::istringstream lines(ProgramOutput("pdfinfo", {"-f", "1", "-l", "100000", pdf.string()}));
    for (std::string line; std::getline(lines, line);) {
        // "Pages:" fails the "Page " prefix test, so only lines that name a page size are taken.
        if (line.rfind("Page ", 0) != 0 || line.find(" size:") == std::string::npos) continue;
        const std::size_t start = line.find_first_not_of(' ', line.find(" size:") + 6);
        const std::size_t end = line.find(" pts");
        // The size is the text after " size:" and its spaces, up to " pts": "Page    1 size:
        // 595.276 x 841.89 pts (A4)" gives "595.276 x 841.89".
        sizes.push_back(line.substr(start, end - start));
    }
    return sizes;
}

namespace {

// The value of attribute `name` in an XML tag's text.
double Attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(name + "=\"");
    if (at == std::string::npos) throw std::runtime_error("pdftotext word without " + name);
    // std::stod reads the digits after the opening quote and stops at the closing quote; it throws
    // if no number follows.
    return std::stod(tag.substr(at + name.size() + 2));
}

std::string Unescape(std::string text) {
    // "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<".
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
    return text;
}

} // namespace

std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, int page) {
    const std::string html = ProgramOutput("pdftotext", {"-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
    // pdftotext -bbox gives points from the top left corner; 72 points are 25.4 mm, so xMin 72
    // becomes 25.4 mm.
    constexpr double kMmPerPoint = 25.4 / 72;
    std::vector<PdfWord> words;
    // Each search starts one byte past the last match; the tag text runs from "<word " to the '>'
    // and the word's text lies between the '>' and "</word>".
    for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const std::size_t close = html.find('>', at), end = html.find("</word>", at);
        const std::string tag = html.substr(at, close - at);
        PdfWord word;
        word.text = Unescape(html.substr(close + 1, end - close - 1));
        word.left = Attribute(tag, "xMin") * kMmPerPoint;
        word.top = Attribute(tag, "yMin") * kMmPerPoint;
        word.right = Attribute(tag, "xMax") * kMmPerPoint;
        word.bottom = Attribute(tag, "yMax") * kMmPerPoint;
        words.push_back(word);
    }
    return words;
}

namespace {

// A Flate stream's bytes inflated; nullopt when they are not one (fonts, pictures).
std::optional<std::string> Inflate(std::string_view deflated) {
    z_stream z{};
    // inflateInit expects a zlib header, so raw image or font data normally fails later with a
    // data error rather than here.
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    std::string out;
    int status = Z_OK;
    // Inflation goes on in 64 KiB chunks while inflate reports progress; Z_STREAM_END means the
    // whole stream decoded, and any other status, including running out of input, yields nullopt.
    while (status == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

} // namespace

std::filesystem::path DrawnPdf(const std::filesystem::path& pdf) {
    // Every stream holding /ActualText is written again, inflated and with the key renamed
    // (the spans stay balanced), as an incremental update: new versions of those objects,
    // their cross-reference section and a trailer pointing back to the original one.
    std::string bytes = ReadFile(pdf);
    const std::size_t original = bytes.size();
    std::string update;
    std::vector<std::pair<std::string, std::size_t>> objects;  // "N G", offset
    // Only the bytes of the original file are scanned, never the update being built. Each pass
    // resumes after the previous "endstream", so the "stream" inside "endstream" is never taken
    // for a new stream.
    for (std::size_t at = bytes.find("stream", 0); at < original; at = bytes.find("stream", at)) {
        const std::size_t end = bytes.find("endstream", at);
        if (end == std::string::npos || end >= original) break;
        std::size_t data = at + 6;
        // The stream data starts after the keyword's end of line, which is either CR LF or a
        // single LF.
        if (bytes.compare(data, 2, "\r\n") == 0) data += 2;
        else if (bytes[data] == '\n') data += 1;
        // The slice runs up to "endstream" and so includes the end of line before it; inflate
        // stops at the end of the deflate data and ignores those trailing bytes.
        const std::optional<std::string> content = Inflate(std::string_view(bytes).substr(data, end - data));
        if (content && content->find("/ActualText") != std::string::npos) {
            const std::size_t obj = bytes.rfind(" obj", at);
            const std::size_t start = bytes.rfind('\n', obj) + 1;  // "N G obj" starts its line
            std::string drawn = *content;
            for (std::size_t key; (key = drawn.find("/ActualText")) != std::string::npos;) drawn.replace(key, 11, "/ShownAsIs");
            // The new object starts at its offset in the final file, which is the original bytes
            // followed by the update built so far. It keeps the same "N G" as the original object,
            // so a reader takes the newer version.
            objects.emplace_back(bytes.substr(start, obj - start), original + update.size());
            // The body is written uncompressed with no /Filter, and /Length is the byte count of
            // the renamed text.
            update += objects.back().first + " obj\n<< /Length " + std::to_string(drawn.size()) + " >>\nstream\n" + drawn +
                      "\nendstream\nendobj\n";
        }
        at = end + 9;
    }
    const std::size_t trailer = bytes.rfind("trailer"), open = bytes.find("<<", trailer);
    const std::size_t startxref = bytes.rfind("startxref");
    if (trailer == std::string::npos || open == std::string::npos || startxref == std::string::npos)
        throw std::runtime_error("PDF without a trailer: " + pdf.string());
    // The number between the last "startxref" and "%%EOF" is the offset of the original
    // cross-reference section; std::stoll skips the newlines around it.
    const std::string previous = bytes.substr(startxref + 9, bytes.find("%%EOF", startxref) - startxref - 9);
    std::string dictionary = bytes.substr(open, bytes.find("startxref", open) - open);
    // The inserted /Prev chains the new section to the old one, so every object not rewritten is
    // still found through the original table.
    dictionary.insert(2, " /Prev " + std::to_string(std::stoll(previous)) + "\n");
    const std::size_t xref = original + update.size();
    update += "xref\n";
    char entry[32];
    for (const auto& [object, offset] : objects) {
        // Each entry takes exactly 20 bytes: offset 12345 gives "0000012345 00000 n \n". Each
        // object opens its own one-entry subsection "N 1", so object numbers need not be
        // consecutive.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        update += object.substr(0, object.find(' ')) + " 1\n" + entry;
    }
    // When no stream holds /ActualText, the update still appends an empty xref section and a
    // trailer pointing back to the original.
    update += "trailer\n" + dictionary + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // The copy is rewritten on every call, including every call to PdfDrawnWords or PdfDrawnPages.
    const std::filesystem::path drawn = pdf.parent_path() / ("drawn-" + pdf.filename().string());
    WriteFile(drawn, bytes + update);
    return drawn;
}

std::vector<PdfWord> PdfDrawnWords(const std::filesystem::path& pdf, int page) { return PdfWords(DrawnPdf(pdf), page); }

std::vector<std::string> PdfDrawnPages(const std::filesystem::path& pdf) { return PdfPages(DrawnPdf(pdf)); }

int GrayPage::At(double xMm, double yMm) const {
    // Millimetres become pixels by truncation: at 150 dpi pixelsPerMm is about 5.906, so 10 mm
    // falls on pixel 59. Points off the image read as white (255).
    const int x = static_cast<int>(xMm * pixelsPerMm), y = static_cast<int>(yMm * pixelsPerMm);
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[static_cast<std::size_t>(y) * width + x];
}

bool GrayPage::AnyDark(double leftMm, double topMm, double widthMm, double heightMm) const {
    const int x0 = static_cast<int>(leftMm * pixelsPerMm), x1 = static_cast<int>((leftMm + widthMm) * pixelsPerMm);
    const int y0 = static_cast<int>(topMm * pixelsPerMm), y1 = static_cast<int>((topMm + heightMm) * pixelsPerMm);
    // The pixel ranges are half-open, [x0, x1) by [y0, y1), and are clipped to the image, so an
    // area wholly off the page or of zero size finds nothing dark.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            if (pixels[static_cast<std::size_t>(y) * width + x] < 128) return true;
    return false;
}

GrayPage RenderGray(const std::filesystem::path& pdf, int page, int dpi) {
    const std::filesystem::path image = pdf.parent_path() / ("gray-" + std::to_string(page));
    // With -singlefile, pdftoppm writes "<image>.pgm" with no page number added, which is the name
    // read back below.
    ProgramOutput("pdftoppm", {"-gray", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                               std::to_string(page), "-singlefile", pdf.string(), image.string()});
    // Binary PGM: "P5", width, height, maximum value, one byte a pixel.
    std::istringstream in(ReadFile(image.string() + ".pgm"));
    std::string magic;
    int maximum = 0;
    GrayPage gray;
    in >> magic >> gray.width >> gray.height >> maximum;
    // This consumes the single whitespace byte after the maximum value, so the read starts at the
    // first pixel. Rows run top to bottom, width bytes each, which is the y * width + x indexing
    // used by At and AnyDark.
    in.get();
    if (magic != "P5" || maximum != 255) throw std::runtime_error("unexpected PGM from pdftoppm");
    gray.pixels.resize(static_cast<std::size_t>(gray.width) * gray.height);
    in.read(reinterpret_cast<char*>(gray.pixels.data()), static_cast<std::streamsize>(gray.pixels.size()));
    gray.pixelsPerMm = dpi / 25.4;
    return gray;
}

std::vector<std::filesystem::path> KeepPages(const std::filesystem::path& pdf, const std::string& name) {
    const char* kept = std::getenv("BRELIX_TEST_PAGES");
    // An empty variable counts as unset.
    const std::filesystem::path folder = kept && *kept ? std::filesystem::path(kept) : pdf.parent_path();
    std::filesystem::create_directories(folder);
    // Files from an earlier run under the same name are removed first, so pages left over from a
    // longer PDF cannot be returned with the new ones.
    for (const std::filesystem::directory_entry& old : std::filesystem::directory_iterator(folder))
        if (old.path().filename().string().rfind(name + "-", 0) == 0) std::filesystem::remove(old.path());
    ProgramOutput("pdftoppm", {"-r", "100", "-png", pdf.string(), (folder / name).string()});
    std::vector<std::filesystem::path> pages;
    std::filesystem::copy_file(pdf, folder / (name + "-" + pdf.filename().string()),
                               std::filesystem::copy_options::overwrite_existing);
    // The PDF copy also starts with "<name>-", but the .png filter leaves it out of the returned
    // list.
    for (const std::filesystem::directory_entry& page : std::filesystem::directory_iterator(folder))
        if (page.path().filename().string().rfind(name + "-", 0) == 0 && page.path().extension() == ".png")
            pages.push_back(page.path());
    std::sort(pages.begin(), pages.end());
    std::printf("Pages of %s kept in %s/%s-*.png (and the PDF)\n", pdf.filename().c_str(), folder.c_str(), name.c_str());
    return pages;
}

std::vector<std::string> PdfBarcodes(const std::filesystem::path& pdf, int page) {
    const std::filesystem::path image = pdf.parent_path() / ("page-" + std::to_string(page));
    ProgramOutput("pdftoppm", {"-r", "300", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                               "-png", pdf.string(), image.string()});
    std::string output;
    try {
        output = ProgramOutput("zbarimg", {"-q", image.string() + ".png"});
    } catch (const std::runtime_error&) {
        // Any failure of zbarimg, including one where it cannot be started, lands here and returns
        // an empty list. A pdftoppm failure, outside the try, still throws.
        return {};  // zbarimg ends with 4 when it finds nothing
    }
    std::vector<std::string> symbols;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) symbols.push_back(line);
    return symbols;
}

} // namespace testsupport
