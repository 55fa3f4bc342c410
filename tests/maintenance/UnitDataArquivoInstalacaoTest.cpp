#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "ArquivoFixture.h"
#include "ElfImage.h"
#include "OutraConta.h"
#include "RenomeacaoRecusada.h"
#include "ScopedEnv.h"
#include "SmallFileSystem.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

// The installation looks for running programs by file name across the machine: a test
// that runs its BrelixSvcBackup.exe holds this lock, so that another test process
// installing one meanwhile does not take it for the suite's service in use.
class BrelixSvcBackupEmUso {
public:
    BrelixSvcBackupEmUso()
        : fd_(open((fs::temp_directory_path() / "brelix-testes-BrelixSvcBackup.lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~BrelixSvcBackupEmUso() {
        if (fd_ >= 0) close(fd_);
    }
    BrelixSvcBackupEmUso(const BrelixSvcBackupEmUso&) = delete;
    BrelixSvcBackupEmUso& operator=(const BrelixSvcBackupEmUso&) = delete;

private:
    int fd_;
};

class InstalacaoTest : public ArquivoFixture {
protected:
    bool Instala(const std::string& arquivo) {
        bool finalizar = false;
        return Modulo()->ComandoExecutaInstalacaoArquivo(arquivo, "", finalizar);
    }
    using ArquivoFixture::Instala;
    // A program that runs (with "sai" it ends at once) and carries the given version in
    // the section our programs carry theirs in.
    static std::string ProgramaExecutavel(const Versao& versao) {
        return ComVersao(BRELIX_PROGRAMA_SUBSTITUTO, versao);
    }
    // The file of a program or library built with our version section, carrying `versao`.
    static std::string ComVersao(const fs::path& arquivo, const Versao& versao) {
        std::string bytes = testsupport::ReadFile(arquivo);
        // The version block: its signature and structure version, then the four numbers
        // (written over in the section and in the debugging information's copy alike).
        const std::string bloco("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
        const std::uint32_t palavras[] = {std::uint32_t{versao[0]} << 16 | versao[1],
                                          std::uint32_t{versao[2]} << 16 | versao[3]};
        auto inicio = bytes.find(bloco);
        EXPECT_NE(inicio, std::string::npos);
        for (; inicio != std::string::npos; inicio = bytes.find(bloco, inicio + 1))
            for (int palavra = 0; palavra < 2; ++palavra)
                for (int byte = 0; byte < 4; ++byte)
                    bytes[inicio + 8 + 4 * palavra + byte] = static_cast<char>(palavras[palavra] >> (8 * byte));
        return bytes;
    }
    // A package made as the suite's are, with Info-ZIP, which keeps the file's mode in its entry.
    std::string PacoteInfoZip(const std::string& nome, const std::string& programa, fs::perms modo) {
        const fs::path pasta = pacotes.path() / "modo";
        fs::remove_all(pasta);
        testsupport::WriteFile(pasta / nome, programa);
        fs::permissions(pasta / nome, modo);
        const fs::path pacote = pasta / "pacote.zip";
        EXPECT_EQ(platform::RunProcess("zip", {"-q", "-j", pacote.string(), (pasta / nome).string()}, {}), 0);
        return testsupport::ReadFile(pacote);
    }
    // A BrelixSvcBackup.exe 2.0.0.0 that runs, installed with this owner, group and mode; its path.
    fs::path ProgramaInstalado(uid_t dono, gid_t grupo, fs::perms modo) {
        fs::remove_all(Dest());
        const fs::path instalado = Exec() / "BrelixSvcBackup.exe";
        testsupport::WriteFile(instalado, ProgramaExecutavel({2, 0, 0, 0}));
        EXPECT_EQ(chown(instalado.c_str(), dono, grupo), 0);
        fs::permissions(instalado, modo);
        return instalado;
    }
    // Its update to 2.1.0.0 from a package whose entry runs for everyone; whether it was installed.
    bool AtualizaPrograma() {
        Baixado("BrelixSvcBackup.zip",
                PacoteInfoZip("BrelixSvcBackup.exe", ProgramaExecutavel({2, 1, 0, 0}), fs::perms(0755)));
        return Instala("BrelixSvcBackup.zip") && VersaoDe(Exec() / "BrelixSvcBackup.exe") == "2.1.0.0";
    }
    // The installation's folders open for other accounts to reach the programs in them.
    void AbreCaminhoDosProgramas() const {
        for (const fs::path& pasta : {install.Root(), Exec()})
            fs::permissions(pasta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    }
    // What the download folder holds, by name.
    std::vector<std::string> NaPastaDeDownload() const {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(Dest())) nomes.push_back(entrada.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
};

// A stand-in of one of the suite's programs, running under that program's file name.
class Substituto {
public:
    Substituto(const fs::path& pasta, const std::string& nome, bool ignoraTerm) {
        const auto programa = pasta / nome;
        fs::copy_file(BRELIX_PROGRAMA_SUBSTITUTO, programa, fs::copy_options::overwrite_existing);
        const auto pid = platform::StartProcess(programa.string(), ignoraTerm ? std::vector<std::string>{"ignora-term"}
                                                                              : std::vector<std::string>{},
                                                {});
        pid_ = pid.value_or(0);
        int encontrado = 0;
        for (int tentativa = 0; tentativa < 500 && !ExecutavelEstaAberto(nome, encontrado); ++tentativa)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Substituto() {
        if (pid_ > 0) kill(pid_, SIGKILL);
    }
    Substituto(const Substituto&) = delete;
    Substituto& operator=(const Substituto&) = delete;
    int Pid() const { return pid_; }
    bool Vivo() const { return pid_ > 0 && kill(pid_, 0) == 0 && fs::exists("/proc/" + std::to_string(pid_) + "/exe"); }

private:
    int pid_ = 0;
};

// A systemctl that records each call; "stop" ends the stand-in given.
class Systemctl {
public:
    Systemctl(const fs::path& pasta, int pidParaParar = 0)
        : programa_(pasta / "systemctl"), chamadas_(pasta / "chamadas"),
          env_("BRELIX_SYSTEMCTL", programa_.string()) {
        testsupport::WriteFile(programa_, "#!/bin/sh\necho \"$@\" >> '" + chamadas_.string() + "'\n" +
                                              (pidParaParar ? "[ \"$1\" = stop ] && kill -KILL " + std::to_string(pidParaParar) + "\n"
                                                            : std::string()) +
                                              "exit 0\n");
        chmod(programa_.c_str(), 0755);
    }
    std::string Chamadas() const { return testsupport::ReadFile(chamadas_); }

private:
    fs::path programa_, chamadas_;
    testsupport::ScopedEnv env_;
};

} // namespace

TEST_F(InstalacaoTest, APackageKeepsTheNewestOfItsProgramThePreviousDownloadAndTheInstalledOne) {
    struct Caso {
        const char* nome;
        Versao instalada;
        Versao pacote;
        std::optional<Versao> anterior;  // Doravel.exe downloaded before
        const char* esperada;            // installed afterwards
        bool zipFica;
    };
    const Caso casos[] = {
        {"newer package", {1, 2, 3, 4}, {1, 2, 3, 5}, std::nullopt, "1.2.3.5", false},
        {"older package", {1, 2, 3, 4}, {1, 2, 3, 3}, std::nullopt, "1.2.3.4", true},
        {"same version", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt, "1.2.3.4", true},
        {"previous download newer than the package", {1, 2, 3, 4}, {1, 2, 3, 5}, Versao{1, 2, 3, 7}, "1.2.3.7", false},
        {"package newer than the previous download", {1, 2, 3, 4}, {1, 2, 4, 0}, Versao{1, 2, 3, 7}, "1.2.4.0", false},
        {"part by part, not by digits", {2, 0, 0, 10}, {2, 0, 1, 0}, std::nullopt, "2.0.1.0", false},
    };
    for (const auto& caso : casos) {
        Instala("Doravel.exe", caso.instalada);
        fs::remove_all(Dest());
        Baixado("Doravel.zip", Pacote({{"Doravel.exe", Programa(caso.pacote)}, {"Leia-me.txt", "x"}}));
        if (caso.anterior) Baixado("Doravel.exe", Programa(*caso.anterior));
        MarcaLog();
        EXPECT_TRUE(Instala("Doravel.zip")) << caso.nome;
        EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), caso.esperada) << caso.nome;
        EXPECT_EQ(fs::exists(Dest() / "Doravel.zip"), caso.zipFica) << caso.nome;
        EXPECT_FALSE(fs::exists(Dest() / "Doravel.exe")) << caso.nome;
        EXPECT_FALSE(fs::exists(Dest() / "Doraveold.exe")) << caso.nome;
        EXPECT_FALSE(fs::exists(Dest() / "Doravelold.exe")) << caso.nome;
        EXPECT_NE(LogNovo().find("-DataArquivo.ComandoExecutaInstalacaoArquivo = OK;"), std::string::npos) << caso.nome;
    }
}

TEST_F(InstalacaoTest, APackageThatCannotBeUsedIsRefused) {
    testsupport::PeImageOptions semVersao;
    semVersao.versionResource = false;
    struct Caso {
        const char* nome;
        std::string pacote;
        const char* linha;
        fs::path naoDeixa;  // what the package would leave, were it taken
    };
    // Four entries of 2^62 bytes each: their sizes sum to 0 in 64 bits.
    const std::string quebraSoma = [this] {
        const std::string zeros(1024 * 1024, '\0');
        constexpr std::uint64_t quarto = std::uint64_t{1} << 62;
        const fs::path arquivo = Exec() / "quebra-soma.zip";
        testsupport::WriteZipDeclaring(arquivo, {{"Leia-me.txt", "x", 1}, {"a.bin", zeros, quarto},
                                                 {"b.bin", zeros, quarto}, {"c.bin", zeros, quarto},
                                                 {"Doravel.exe", Programa({9, 0, 0, 0}), quarto}});
        std::string bytes = testsupport::ReadFile(arquivo);
        fs::remove(arquivo);
        return bytes;
    }();
    // Info-ZIP keeps a link as a link: the entry's content is the 38-byte path it points to.
    const std::string ligacao = [this] {
        const fs::path pasta = pacotes.path() / "ligacao";
        fs::create_directories(pasta);
        fs::create_symlink("/opt/outro/programa/Doravel-antigo.exe", pasta / "Doravel.exe");
        EXPECT_EQ(platform::RunProcess("zip", {"-q", "-y", "-j", (pasta / "pacote.zip").string(),
                                               (pasta / "Doravel.exe").string()},
                                       {}),
                  0);
        return testsupport::ReadFile(pasta / "pacote.zip");
    }();
    const Caso casos[] = {
        {"a link named like the program", ligacao,
         "-Versão do arquivo extraído não identificada. Instalação recusada;", Dest() / "Doravel.exe"},
        // Taken, the swap would keep the installed program aside as Doravel.old.
        {"program without version", Pacote({{"Doravel.exe", testsupport::BuildPeImage(semVersao)}}),
         "-Versão do arquivo extraído não identificada. Instalação recusada;", Dest() / "Doravel.old"},
        {"no program inside", Pacote({{"Leia-me.txt", "x"}}),
         "-Versão do arquivo extraído não identificada. Instalação recusada;", Dest() / "Doravel.old"},
        {"entry leaving the folder", Pacote({{"../Doravel.exe", Programa({9, 0, 0, 0})}}),
         "-Não foi possível extrair o arquivo baixado;", Exec() / "Temp" / "Doravel.exe"},
        {"entry larger than it declares",
         testsupport::WithDeclaredSize(Pacote({{"Doravel.exe", Programa({9, 0, 0, 0})}}), 0, 100),
         "-Não foi possível extrair o arquivo baixado;", Dest() / "Doravel.exe"},
        {"declared sizes that wrap", quebraSoma, "Tamanhos declarados no arquivo zip", Dest() / "Leia-me.txt"},
        {"entry larger than it declares after a good one",
         testsupport::WithDeclaredSize(Pacote({{"Leia-me.txt", "x"}, {"Doravel.exe", Programa({9, 0, 0, 0})}}), 1, 100),
         "-Não foi possível extrair o arquivo baixado;", Dest() / "Leia-me.txt"},
        // Left behind, either folder would stop every later update of the program.
        {"folders named like the way back", Pacote({{"Doravel.old/sub/x", "x"}}),
         "-Versão do arquivo extraído não identificada. Instalação recusada;", Dest() / "Doravel.old"},
        {"a folder named like the program", Pacote({{"Leia-me.txt", "x"}, {"Doravel.exe/", ""}, {"Doravel.exe/sub/x", "x"}}),
         "-Versão do arquivo extraído não identificada. Instalação recusada;", Dest() / "Doravel.exe"},
    };
    for (const auto& caso : casos) {
        fs::remove_all(Exec() / "Temp");
        Baixado("Doravel.zip", caso.pacote);
        MarcaLog();
        EXPECT_FALSE(Instala("Doravel.zip")) << caso.nome;
        EXPECT_NE(LogNovo().find(caso.linha), std::string::npos) << caso.nome;
        EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4") << caso.nome;
        EXPECT_FALSE(fs::exists(caso.naoDeixa)) << caso.nome;
        // Nothing of what the package unpacked stays beside it.
        EXPECT_EQ(NaPastaDeDownload(), std::vector<std::string>{"Doravel.zip"}) << caso.nome;
    }
    fs::remove_all(Dest());
    Baixado("Doravel.zip", "não é um zip");
    EXPECT_FALSE(Instala("Doravel.zip"));
}

TEST_F(InstalacaoTest, WhatEarlierRunsLeftInTheInstallationsPlacesDoesNotStopAGoodPackage) {
    struct Caso {
        const char* nome;
        fs::path sobra;
        std::optional<Versao> anterior;  // Doravel.exe downloaded before
    };
    const Caso casos[] = {
        {"a folder where the way back goes", Dest() / "Doravel.old" / "sub" / "x", std::nullopt},
        {"a folder where the package's program goes", Dest() / "Doravel.exe" / "sub" / "x", std::nullopt},
        {"a folder where the previous download is kept", Dest() / "Doravelold.exe" / "sub" / "x", Versao{1, 2, 3, 5}},
    };
    for (const auto& caso : casos) {
        Instala("Doravel.exe", {1, 2, 3, 4});
        fs::remove_all(Dest());
        testsupport::WriteFile(caso.sobra, "x");
        if (caso.anterior) Baixado("Doravel.exe", Programa(*caso.anterior));
        Baixado("Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 6})}}));
        MarcaLog();
        EXPECT_TRUE(Instala("Doravel.zip")) << caso.nome << "\n" << LogNovo();
        EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.6") << caso.nome;
        EXPECT_FALSE(fs::exists(caso.sobra)) << caso.nome;
    }
}

TEST_F(InstalacaoTest, AnUpdatedProgramRunsWithTheModeOfTheOneItReplacesAndANewOneForWhoeverMayReadIt) {
    const BrelixSvcBackupEmUso emUso;
    // Windows tools write entries that carry no Unix mode.
    const auto pacoteWindows = [this](const std::string& programa) {
        const fs::path arquivo = pacotes.path() / "windows.zip";
        testsupport::WriteZipMadeOnWindows(arquivo, {{"BrelixSvcBackup.exe", programa}, {"Leia-me.txt", "x"}});
        return testsupport::ReadFile(arquivo);
    };
    const std::string programa = ProgramaExecutavel({2, 1, 0, 0});
    struct Caso {
        const char* nome;
        std::optional<fs::perms> instalado;  // the program replaced
        bool pacote;                         // BrelixSvcBackup.zip, else the program itself
        std::string baixado;
        fs::perms esperado;
    };
    const Caso casos[] = {
        {"replacing a program, an entry with run bits", fs::perms(0750), true,
         PacoteInfoZip("BrelixSvcBackup.exe", programa, fs::perms(0755)), fs::perms(0750)},
        {"replacing a program, an entry without run bits", fs::perms(0755), true,
         PacoteInfoZip("BrelixSvcBackup.exe", programa, fs::perms(0644)), fs::perms(0755)},
        {"replacing a program, entries made on Windows", fs::perms(0710), true, pacoteWindows(programa),
         fs::perms(0710)},
        {"a new program, an entry with run bits", std::nullopt, true,
         PacoteInfoZip("BrelixSvcBackup.exe", programa, fs::perms(0755)), fs::perms(0755)},
        {"a new program, an entry without run bits", std::nullopt, true,
         PacoteInfoZip("BrelixSvcBackup.exe", programa, fs::perms(0600)), fs::perms(0755)},
        {"a new program, an entry writable by all", std::nullopt, true,
         PacoteInfoZip("BrelixSvcBackup.exe", programa, fs::perms(0777)), fs::perms(0755)},
        {"a new program, entries made on Windows", std::nullopt, true, pacoteWindows(programa), fs::perms(0755)},
        {"a new program given directly, readable by its owner only", std::nullopt, false, programa, fs::perms(0700)},
    };
    const fs::path instalado = Exec() / "BrelixSvcBackup.exe";
    for (const auto& caso : casos) {
        fs::remove_all(Dest());
        fs::remove(instalado);
        if (caso.instalado) {
            testsupport::WriteFile(instalado, ProgramaExecutavel({2, 0, 0, 0}));
            fs::permissions(instalado, *caso.instalado);
        }
        const std::string nome = caso.pacote ? "BrelixSvcBackup.zip" : "BrelixSvcBackup.exe";
        Baixado(nome, caso.baixado);
        if (!caso.pacote) fs::permissions(Dest() / nome, fs::perms(0600));

        EXPECT_TRUE(Instala(nome)) << caso.nome;
        EXPECT_EQ(VersaoDe(instalado), "2.1.0.0") << caso.nome;
        EXPECT_EQ(platform::RunProcess(instalado.string(), {"sai"}, {}), 0) << caso.nome;
        EXPECT_EQ(fs::status(instalado).permissions(), caso.esperado) << caso.nome;
        if (caso.instalado) {
            EXPECT_EQ(fs::status(Dest() / "BrelixSvcBackup.old").permissions(), *caso.instalado) << caso.nome;
        }
    }
}

// An updated program is started by the accounts that started the one it replaces, runs as
// the accounts that one ran as (set-user and set-group bits), and for no other.
TEST_F(InstalacaoTest, AnUpdatedProgramRunsForTheSameAccountsAsTheOneItReplacesAndAsTheSameAccounts) {
    if (!testsupport::OutraConta::Disponivel()) GTEST_SKIP() << "needs root to give programs to other accounts";
    const BrelixSvcBackupEmUso emUso;
    AbreCaminhoDosProgramas();
    // Ids no account of this machine has (the kernel needs no name to run as one): the owner
    // of a program, a group, an account of that group and one of neither.
    constexpr uid_t dono = 64101;
    constexpr gid_t grupo = 64110;
    const testsupport::Conta contaDoDono{dono, dono, {}}, membro{64102, 64102, {grupo}}, estranho{64103, 64103, {}};
    // What a run of the program says: the effective user and group it ran as, or nothing when
    // it could not be started.
    const auto comoQuem = [](uid_t usuario, gid_t grupoEfetivo) {
        return std::to_string(usuario) + " " + std::to_string(grupoEfetivo) + "\n";
    };
    struct Caso {
        const char* nome;
        uid_t dono;
        gid_t grupo;
        fs::perms modo;
        testsupport::Conta conta;  // who starts it
        std::string diz;
    };
    const Caso casos[] = {
        {"root's for a group, by the group", 0, grupo, fs::perms(0750), membro, comoQuem(64102, 64102)},
        {"root's for a group, by another", 0, grupo, fs::perms(0750), estranho, ""},
        {"an account's alone, by it", dono, grupo, fs::perms(0700), contaDoDono, comoQuem(dono, dono)},
        {"an account's alone, by its group", dono, grupo, fs::perms(0700), membro, ""},
        {"run as its owner, an account", dono, dono, fs::perms(04755), estranho, comoQuem(dono, 64103)},
        {"run as its group", 0, grupo, fs::perms(02755), estranho, comoQuem(64103, grupo)},
    };
    // Also with the download folder on a file system of its own, where the swap copies.
    for (const bool discoProprio : {false, true}) {
        std::optional<testsupport::SmallFileSystem> disco;
        if (discoProprio) {
            disco.emplace(Exec() / "Temp", 64 * 1024 * 1024);
            if (!disco->Mounted()) GTEST_SKIP() << "a file system cannot be mounted here: " << disco->Error();
        }
        for (const auto& caso : casos) {
            const std::string nome = caso.nome + std::string(discoProprio ? ", the download folder on its own disk" : "");
            const fs::path instalado = ProgramaInstalado(caso.dono, caso.grupo, caso.modo);
            const std::string antes = testsupport::ExecutaComo(caso.conta, instalado.string(), {"quem"}).saida;
            if (antes != caso.diz && (caso.modo & (fs::perms::set_uid | fs::perms::set_gid)) != fs::perms::none)
                GTEST_SKIP() << nome << ": set-user and set-group bits take no effect here (mounted nosuid)";
            ASSERT_EQ(antes, caso.diz) << nome;

            EXPECT_TRUE(AtualizaPrograma()) << nome;
            // The new program as the old one was; the way back keeps its own.
            for (const fs::path& programa : {instalado, Dest() / "BrelixSvcBackup.old"}) {
                struct stat estado {};
                ASSERT_EQ(stat(programa.c_str(), &estado), 0) << nome;
                EXPECT_EQ(estado.st_uid, caso.dono) << nome << " " << programa;
                EXPECT_EQ(estado.st_gid, caso.grupo) << nome << " " << programa;
                EXPECT_EQ(fs::status(programa).permissions(), caso.modo) << nome << " " << programa;
            }
            const auto execucao = testsupport::ExecutaComo(caso.conta, instalado.string(), {"quem"});
            EXPECT_EQ(execucao.status, caso.diz.empty() ? 126 : 0) << nome;
            EXPECT_EQ(execucao.saida, caso.diz) << nome;
        }
    }
}

TEST_F(InstalacaoTest, WhenTheNewProgramCannotTakeItsPlaceTheOldOneComesBack) {
    Instala("Doravel.exe", {1, 2, 3, 4});
    Baixado("Doravel.exe", Programa({1, 2, 3, 5}));
    const RenomeacaoRecusada recusa(Dest() / "Doravel.exe");  // the download cannot move
    MarcaLog();
    EXPECT_FALSE(Instala("Doravel.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");
    EXPECT_EQ(VersaoDe(Dest() / "Doravel.exe"), "1.2.3.5");  // the download stays for a later try
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.old"));
    EmOrdem({"-Executa: Substituição do arquivo;", "-Erro = Permission denied;", "-Restaura: Executável anterior;",
             "-Arquivo não instalado;"});
    const std::string log = LogNovo();
    EXPECT_EQ(log.find("-Erro = ", log.find("-Restaura: Executável anterior;")), std::string::npos) << log;
}

TEST_F(InstalacaoTest, AnExecutableGivenDirectlyIsInstalledOnlyWhenNewer) {
    Baixado("Doravel.exe", Programa({1, 2, 3, 3}));
    MarcaLog();
    EXPECT_TRUE(Instala("Doravel.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.exe"));
    EXPECT_NE(LogNovo().find("-Versão do arquivo baixado não é superior à instalada atualmente;"), std::string::npos);

    Baixado("Doravel.exe", "não é um programa");
    EXPECT_FALSE(Instala("Doravel.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");

    Baixado("Doravel.exe", Programa({1, 2, 3, 5}));
    EXPECT_TRUE(Instala("C:\\Pasta\\Doravel.exe"));  // the folder part is dropped
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.5");
    EXPECT_EQ(VersaoDe(Dest() / "Doravel.old"), "1.2.3.4");

    MarcaLog();
    EXPECT_FALSE(Instala(".."));
    EXPECT_NE(LogNovo().find("-Nome de arquivo não aceito: ..;"), std::string::npos);
}

TEST_F(InstalacaoTest, WhenTheSwapCannotBeMadeTheInstalledProgramStaysAndTheResultIsFalse) {
    Baixado("Doravel.exe", Programa({1, 2, 3, 5}));
    const RenomeacaoRecusada recusa(Exec() / "Doravel.exe");  // the installed program cannot move aside
    MarcaLog();
    EXPECT_FALSE(Instala("Doravel.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.4");
    EXPECT_EQ(VersaoDe(Dest() / "Doravel.exe"), "1.2.3.5");
    EXPECT_FALSE(fs::exists(Dest() / "Doravel.old"));
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Erro = Permission denied;"), std::string::npos);
    EXPECT_NE(log.find("-Arquivo não instalado;"), std::string::npos);
    EXPECT_EQ(log.find("ComandoExecutaInstalacaoArquivo = OK;"), std::string::npos);

    // Nothing to install: the installed program is not touched.
    fs::remove_all(Dest());
    Baixado("Quenbrat.zip", Pacote({{"Leia-me.txt", "x"}}));
    Instala("Quenbrat.exe", {1, 0, 0, 0});
    EXPECT_FALSE(Instala("Quenbrat.zip"));
    EXPECT_EQ(VersaoDe(Exec() / "Quenbrat.exe"), "1.0.0.0");
}

TEST_F(InstalacaoTest, AProgramThatEndsWhenAskedIsClosedAndReplaced) {
    Instala("Quenbrat.exe", {3, 0, 0, 0});
    Baixado("Quenbrat.exe", Programa({3, 0, 0, 1}));
    Substituto programa(pacotes.path(), "Quenbrat.exe", false);
    ASSERT_TRUE(programa.Vivo());
    MarcaLog();

    EXPECT_TRUE(Instala("Quenbrat.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "Quenbrat.exe"), "3.0.0.1");
    EXPECT_FALSE(programa.Vivo());
    EXPECT_NE(LogNovo().find("-Executável à ser substituído está aberto. Tentativa(s) de fechamento = 1;"),
              std::string::npos);
}

TEST_F(InstalacaoTest, AProgramThatIgnoresTheRequestIsNotReplacedAfterFourAttempts) {
    Instala("Tivoraxe.exe", {5, 0, 0, 0});
    Baixado("Tivoraxe.exe", Programa({5, 0, 0, 1}));
    Substituto programa(pacotes.path(), "Tivoraxe.exe", true);
    ASSERT_TRUE(programa.Vivo());
    MarcaLog();

    EXPECT_FALSE(Instala("Tivoraxe.exe"));
    EXPECT_TRUE(programa.Vivo());
    EXPECT_EQ(VersaoDe(Exec() / "Tivoraxe.exe"), "5.0.0.0");
    EXPECT_EQ(VersaoDe(Dest() / "Tivoraxe.exe"), "5.0.0.1");
    const std::string log = LogNovo();
    for (int tentativa = 1; tentativa <= 4; ++tentativa)
        EXPECT_NE(log.find("Tentativa(s) de fechamento = " + std::to_string(tentativa) + ";"), std::string::npos);
    EXPECT_EQ(log.find("Tentativa(s) de fechamento = 5;"), std::string::npos);
    EXPECT_NE(log.find("-Não foi possível fechar o executável à ser substituído;"), std::string::npos);
}

TEST_F(InstalacaoTest, AServiceOfTheSuiteIsStoppedBeforeItsFileIsReplaced) {
    Instala("BrelixSvcArquivo.exe", {2, 0, 0, 0});
    Baixado("BrelixSvcArquivo.exe", Programa({2, 1, 0, 0}));
    Substituto servico(pacotes.path(), "BrelixSvcArquivo.exe", true);
    Systemctl systemctl(install.Root(), servico.Pid());

    EXPECT_TRUE(Instala("BrelixSvcArquivo.exe"));
    EXPECT_EQ(VersaoDe(Exec() / "BrelixSvcArquivo.exe"), "2.1.0.0");
    EXPECT_EQ(systemctl.Chamadas(), "stop --no-block BrelixArquivo\n");
}

TEST_F(InstalacaoTest, TheRunningProgramsOwnUpdateIsSwappedInAndItsServiceRestarted) {
    const auto proprio = Exec() / "BrelixSvcRegistro";
    testsupport::WriteFile(proprio, testsupport::BuildElfImage({1, 0, 0, 0}));
    fs::permissions(proprio, fs::perms(0750));
    Systemctl systemctl(install.Root());

    // A program of another kind never takes this program's place.
    Baixado("BrelixSvcRegistro.exe", Programa({9, 0, 0, 0}));
    MarcaLog();
    bool finalizar = false;
    EXPECT_FALSE(Modulo()->ComandoExecutaInstalacaoArquivo("BrelixSvcRegistro.exe", "", finalizar));
    EXPECT_FALSE(finalizar);
    EXPECT_NE(LogNovo().find("-Arquivo baixado não é um executável deste sistema. Instalação recusada;"),
              std::string::npos);
    EXPECT_EQ(VersaoDe(proprio), "1.0.0.0");
    EXPECT_EQ(systemctl.Chamadas(), "");

    Baixado("BrelixSvcRegistro.exe", testsupport::BuildElfImage({1, 0, 0, 1}));
    EXPECT_TRUE(Modulo()->ComandoExecutaInstalacaoArquivo("BrelixSvcRegistro.exe", "1001", finalizar));
    EXPECT_TRUE(finalizar);
    EXPECT_EQ(VersaoDe(proprio), "1.0.0.1");
    EXPECT_EQ(VersaoDe(Dest() / "BrelixSvcRegistro.old"), "1.0.0.0");
    // The new program runs as the one it replaced did.
    EXPECT_EQ(fs::status(proprio).permissions(), fs::perms(0750));
    EXPECT_EQ(systemctl.Chamadas(), "restart --no-block BrelixRegistro\n");
}

TEST_F(InstalacaoTest, ThisProgramsOwnPackageHoldingAnythingButAProgramOfItsKindLeavesNothingBehind) {
    const auto proprio = Exec() / "BrelixSvcRegistro";
    testsupport::WriteFile(proprio, testsupport::BuildElfImage({1, 0, 0, 0}));
    Systemctl systemctl(install.Root());
    // Our program built for another processor, and a Windows program.
    std::string outroProcessador = testsupport::BuildElfImage({1, 0, 0, 1});
    const std::string aarch64("\xB7\x00", 2), x86_64("\x3E\x00", 2);
    outroProcessador.replace(0x12, 2, outroProcessador.compare(0x12, 2, aarch64) == 0 ? x86_64 : aarch64);
    const std::pair<const char*, std::string> casos[] = {
        {"an ELF program for another processor", outroProcessador},
        {"a Windows program", Programa({9, 0, 0, 0})},
        {"a shared library of this processor", ComVersao(BRELIX_BIBLIOTECA_SUBSTITUTA, {1, 0, 0, 1})}};
    for (const auto& [caso, programa] : casos) {
        fs::remove_all(Dest());
        Baixado("BrelixSvcRegistro.zip",
                Pacote({{"BrelixSvcRegistro.exe", programa}, {"Leia-me.txt", "x"}, {"lib/extra.so", "y"}}));
        MarcaLog();
        bool finalizar = false;
        EXPECT_FALSE(Modulo()->ComandoExecutaInstalacaoArquivo("BrelixSvcRegistro.zip", "", finalizar)) << caso;
        EXPECT_FALSE(finalizar) << caso;
        EXPECT_NE(LogNovo().find("-Arquivo baixado não é um executável deste sistema. Instalação recusada;"),
                  std::string::npos)
            << caso;
        EXPECT_EQ(VersaoDe(proprio), "1.0.0.0") << caso;
        // Nothing unpacked waits as a download for the next day's check to schedule again.
        EXPECT_EQ(NaPastaDeDownload(), std::vector<std::string>{"BrelixSvcRegistro.zip"}) << caso;
    }
    EXPECT_EQ(systemctl.Chamadas(), "");
}

TEST_F(InstalacaoTest, TheBatchTriesEveryPendingProgramAndFailsWhenOneFailed) {
    Instala("Quenbrat.exe", {1, 0, 0, 0});
    Baixado("Doravel.zip", Pacote({{"Doravel.exe", Programa({1, 2, 3, 6})}}));
    Baixado("Quenbrat.exe", Programa({1, 1, 0, 0}));
    {
        const RenomeacaoRecusada recusa(Exec() / "Quenbrat.exe");  // its swap cannot begin
        MarcaLog();
        EXPECT_FALSE(Modulo()->ComandoVerificaInstalacaoArquivos());
        EXPECT_EQ(VersaoDe(Exec() / "Doravel.exe"), "1.2.3.6");
        EXPECT_EQ(VersaoDe(Exec() / "Quenbrat.exe"), "1.0.0.0");
        const std::string log = LogNovo();
        EXPECT_NE(log.find("-Doravel.exe adicionado à lista de extrações;"), std::string::npos);
        EXPECT_NE(log.find("-Versão download = 1100;"), std::string::npos);
        EXPECT_EQ(log.find("ComandoVerificaInstalacaoArquivos = OK;"), std::string::npos);
    }
    EXPECT_TRUE(Modulo()->ComandoVerificaInstalacaoArquivos());
    EXPECT_EQ(VersaoDe(Exec() / "Quenbrat.exe"), "1.1.0.0");
}

TEST_F(InstalacaoTest, TheVersionRegisterKeepsOneRowPerFile) {
    platform::SetClock([] { return platform::EncodeDateTime(2024, 3, 10, 9, 30, 0, 0); });
    auto modulo = Modulo();
    EXPECT_TRUE(modulo->ComandoExecutaRegistroArquivo("Doravel.exe", "1234", platform::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)));
    EXPECT_TRUE(modulo->ComandoExecutaRegistroArquivo("Doravel.exe", "O'Neil 1235", {}));
    platform::SetClock({});
    const auto linha = Abre("SELECT VERSAO, DATAHORA FROM SISTEMA_ARQUIVOS WHERE ARQUIVO = 'Doravel.exe'");
    EXPECT_EQ(linha->FieldByName("VERSAO").AsString(), "O'Neil 1235");
    EXPECT_EQ(platform::FormatDateTime("dd/MM/yyyy hh:mm:ss", linha->FieldByName("DATAHORA").AsDateTime()),
              "10/03/2024 09:30:00");
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_ARQUIVOS"), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = 'EXECINSTALACAOARQUIVOS20240310'"), 2);
}

TEST_F(InstalacaoTest, LogCleaningDeletesOnlyThisProgramsDatedLogsOlderThanAWeek) {
    const auto pasta = Exec() / "Log";
    fs::create_directories(pasta / "BrelixSvcRegistro20240101.log");  // a folder
    std::vector<std::string> ficam = {"Doravel20240101.log", "Doravel20240310.log", "LogDFe.txt",
                                      "BrelixSvcRegistro.log", "BrelixSvcRegistro2024030.log",
                                      "BrelixSvcRegistroX20240101.log", "BrelixSvcRegistro20240311.log"};
    std::vector<std::string> saem;
    for (int dia = 1; dia <= 10; ++dia) {
        const std::string nome = "BrelixSvcRegistro202403" + std::string(dia < 10 ? "0" : "") + std::to_string(dia) + ".log";
        (dia >= 3 ? ficam : saem).push_back(nome);
    }
    saem.push_back("BrelixSvcRegistro20231231.log");
    for (const auto& nome : ficam) testsupport::WriteFile(pasta / nome, "x");
    for (const auto& nome : saem) testsupport::WriteFile(pasta / nome, "x");

    platform::SetClock([] { return platform::EncodeDateTime(2024, 3, 10, 8, 0, 0, 0); });
    EXPECT_TRUE(Modulo()->ComandoExecutaLimpezaLog());
    platform::SetClock({});

    for (const auto& nome : ficam) EXPECT_TRUE(fs::exists(pasta / nome)) << nome;
    for (const auto& nome : saem) EXPECT_FALSE(fs::exists(pasta / nome)) << nome;
    EXPECT_TRUE(fs::is_directory(pasta / "BrelixSvcRegistro20240101.log"));
}

TEST_F(InstalacaoTest, LogCleaningOfAMissingFolderSucceeds) {
    auto modulo = Modulo();
    fs::remove_all(Exec() / "Log");
    EXPECT_TRUE(modulo->ComandoExecutaLimpezaLog());
}
