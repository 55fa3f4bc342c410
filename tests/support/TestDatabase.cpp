#include "TestDatabase.h"

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "db/Connection.h"
#include "db/ScriptRunner.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace testsupport {
namespace fs = std::filesystem;

namespace {

fs::path SchemaFolder() { return fs::path(BRELIX_SCHEMA_DIR); }

// Comum.sql, <name>.sql, then the topic scripts of the folder <name>/ in name order.
std::string SchemaScript(const std::string& name) {
    const std::string own = ReadFile(SchemaFolder() / (name + ".sql"));
    if (own.empty()) throw std::runtime_error("schema script missing: " + name);
    std::string script = ReadFile(SchemaFolder() / "Comum.sql") + "\n" + own;
    std::vector<fs::path> topics;
    if (fs::is_directory(SchemaFolder() / name))
        for (const auto& entry : fs::directory_iterator(SchemaFolder() / name))
            if (entry.path().extension() == ".sql") topics.push_back(entry.path());
    std::sort(topics.begin(), topics.end());
    for (const auto& topic : topics) script += "\n" + ReadFile(topic);
    return script;
}

// Builds the template database of a script, once per script content.
fs::path TemplateFor(const std::string& name) {
    const std::string script = SchemaScript(name);
    const fs::path cache = fs::temp_directory_path() / "brelix-schema-cache";
    fs::create_directories(cache);
    const fs::path file = cache / (name + "-" + std::to_string(std::hash<std::string>{}(script)) + ".FDB");
    if (fs::exists(file)) return file;

    // Built under a name of its own and renamed into place, so parallel test processes
    // never copy a half-built template.
    const fs::path building = cache / (name + "-" + std::to_string(std::random_device{}()) + ".building");
    fs::remove(building);
    db::CreateDatabase(building.string(), "SYSDBA", kSenhaBanco);
    {
        db::FDConnection connection("ConSchema");
        connection.Params.SetValue("Database", building.string());
        connection.Params.SetValue("User_Name", "SYSDBA");
        connection.Params.SetValue("Password", kSenhaBanco);
        db::ScriptRunner runner(connection);
        runner.SetScript(script);
        if (!runner.ExecuteAll()) throw std::runtime_error("schema script does not validate: " + name);
    }
    fs::rename(building, file);
    return file;
}

} // namespace

void CreateFreshDatabase(const std::string& name, const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(TemplateFor(name), file, fs::copy_options::overwrite_existing);
}

TestInstallation::TestInstallation(Options options) {
    fs::create_directories(ExecFolder());
    platform::SetExecutablePath((ExecFolder() / "BrelixSvcRegistro").string());
    if (options.databases) {
        CreateFreshDatabase("DADOS", Database("DADOS"));
        CreateFreshDatabase("XML", Database("XML"));
    }
    if (options.configIni) WriteFile(ConfigIni(), std::string("[CREDENCIAIS]\r\nSenhaBanco=") + kSenhaBanco + "\r\n");
}

TestInstallation::~TestInstallation() { platform::SetExecutablePath({}); }

fs::path TestInstallation::LogFile() const {
    return ExecFolder() / "Log" / ("BrelixSvcRegistro" + platform::FormatDateTime("yyyyMMdd", platform::Now()) + ".log");
}

std::string TestInstallation::LogText() const { return platform::Cp1252ToUtf8(ReadFile(LogFile())); }

} // namespace testsupport
