#pragma once
// Fresh embedded Firebird databases and whole test installations for the tests.
#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace testsupport {

// The database password the test installations write into Config.ini.
inline constexpr const char* kSenhaBanco = "QXmint47";

// Makes `file` a fresh copy of one of the suite's databases ("DADOS", "XML" or "ONE"),
// built from schema/Comum.sql, schema/<name>.sql and then the topic scripts
// schema/<name>/*.sql in name order. They run once into a template
// file, kept in a cache folder under the system's temporary folder and named after the
// scripts' content, so every test process after the first only copies it.
void CreateFreshDatabase(const std::string& name, const std::filesystem::path& file);

// An installation in a temporary folder, set as the running program for its lifetime:
//   <root>/Exec/BrelixSvcRegistro  the executable path (platform::SetExecutablePath)
//   <root>/Base/DADOS.FDB, XML.FDB fresh databases at their default places
//   <root>/Exec/Config.ini         only the section CREDENCIAIS with SenhaBanco
// Options leave out the databases or Config.ini for the cases that need them missing.
class TestInstallation {
public:
    struct Options {
        bool databases = true;
        bool configIni = true;
    };
    TestInstallation() : TestInstallation(Options{}) {}
    explicit TestInstallation(Options options);
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    const std::filesystem::path& Root() const { return folder_.path(); }
    std::filesystem::path ExecFolder() const { return Root() / "Exec"; }
    std::filesystem::path ConfigIni() const { return ExecFolder() / "Config.ini"; }
    std::filesystem::path Database(const std::string& name) const { return Root() / "Base" / (name + ".FDB"); }
    // Today's log file of the running program, and its content as UTF-8.
    std::filesystem::path LogFile() const;
    std::string LogText() const;

private:
    TempFolder folder_;
};

} // namespace testsupport
