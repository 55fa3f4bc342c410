#include "foundation/uAux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include <sys/stat.h>

#include "TempFolder.h"
#include "UmaskDoEscopo.h"
#include "ZipWriter.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

TEST(Conversoes, FlagsAndSimNao) {
    EXPECT_TRUE(IntToBool(1));
    EXPECT_FALSE(IntToBool(2));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_EQ(IntToSimNao(1), "Sim");
    EXPECT_EQ(IntToSimNao(0), "Não");
    EXPECT_EQ(IntToSimNao(5), "");
    EXPECT_EQ(BoolToSimNao(false), "Não");
    EXPECT_EQ(OnlyNumber("(61) 9876-5432 r. 2"), "61987654322");
    EXPECT_EQ(OnlyNumber("sem dígitos"), "");
}

TEST(NomeFormatado, TitleCaseWithAccentsAndLowerCaseParticles) {
    const std::pair<std::string, std::string> cases[] = {
        {"JOÃO DA SILVA", "João da Silva"},
        {"maria DOS santos e silva", "Maria dos Santos e Silva"},
        {"ÉRICA DE ÁVILA DAS NEVES", "Érica de Ávila das Neves"},
        {"ÇÃO ÚLTIMO", "Ção Último"},
        {"DA SILVA", "Da Silva"},             // a particle needs a blank before it
        {"ana  das  dores", "Ana  das  Dores"},
        {"pedro do", "Pedro Do"},             // ... and after it
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(NomeFormatado(name), expected) << name;
}

TEST(EnumeradoToStr, TheLastMatchWinsAndAMissingValueGivesEmpty) {
    enum Cor { Azul, Verde, Rosa };
    EXPECT_EQ(EnumeradoToStr(Verde, {"a", "b", "c"}, {Azul, Verde, Verde}), "c");
    EXPECT_EQ(EnumeradoToStr(Rosa, {"a", "b"}, {Azul, Verde}), "");
}

TEST(FoneFuncaoToString, ThreeDigitOrdinals) {
    EXPECT_EQ(FoneFuncaoToString(TAux::fonfunNenhum), "000");
    EXPECT_EQ(FoneFuncaoToString(TAux::fonfunWhatsappSuporteContador), "004");
    EXPECT_EQ(FoneFuncaoToString(TAux::fonfunWhatsappSuporteOperacaoLimiteDesconto), "010");
    EXPECT_EQ(FoneFuncaoToString(TAux::fonfunWhatsappSuportePedidoVendaLimiteDesconto), "011");
}

TEST(FoneNumeroTratado, WhatsappNumbersBecomeCountryAreaAndEightDigits) {
    struct Case { const char* numero; TAux::TFoneTipo tipo; const char* esperado; };
    const Case cases[] = {
        {"(61) 9 9876-5432", TAux::fontipWhatsapp, "556198765432"},
        {"(61) 9 9876-5432", TAux::fontipFixo, "61998765432"},
        {"9876-5432", TAux::fontipWhatsapp, "556198765432"},
        {"61 9876-5432", TAux::fontipWhatsapp, "556198765432"},
        {"+55 61 9 9876 5432", TAux::fontipWhatsapp, "556198765432"},
        {"987-6543", TAux::fontipWhatsapp, "9876543"},          // 7 digits stay
        {"61898765432", TAux::fontipWhatsapp, "61898765432"},    // 11 digits without the mobile 9
        {"556198765432", TAux::fontipWhatsapp, "556198765432"},
        {"998765432", TAux::fontipWhatsapp, "998765432"},        // 9 digits stay
        {"5561898765432", TAux::fontipWhatsapp, "5561898765432"},// 13 digits without the mobile 9
        {"9876-5432", TAux::fontipCelular, "98765432"},
        {"0800 123 4567", TAux::fontip0800, "08001234567"},
        {"", TAux::fontipWhatsapp, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FoneNumeroTratado(c.numero, c.tipo, "55", "61"), c.esperado) << c.numero;
    EXPECT_EQ(FoneNumeroMascara("(61) 9876", TAux::fontipWhatsapp), "(61) 9876");
}

TEST(Extenso, AmountsInWords) {
    const std::pair<double, std::string> cases[] = {
        {1, "Um Real"},
        {100, "Cem Reais"},
        {101, "Cento e Um Reais"},
        {115, "Cento e Quinze Reais"},
        {1000, "Um Mil Reais"},
        {1500, "Um Mil, e Quinhentos Reais"},
        {2.50, "Dois Reais, e Cinqüenta Centavos"},
        {0.5, "Cinqüenta Centavos"},
        {0.01, "Um Centavo"},
        {21.13, "Vinte e Um Reais, e Treze Centavos"},
        {1.005, "Um Real, e Um Centavo"},  // rounded to cents like the suite's formatter
        {999999.99, "Novecentos e Noventa e Nove Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos"},
        {0, ""},
        {1000000, ""},
        {999999.995, ""},
        {-1, ""},
        {-0.01, ""},
    };
    for (const auto& [valor, esperado] : cases) EXPECT_EQ(Extenso(valor), esperado) << valor;
}

TEST(DiaSemanaExtenso, NamesTodayByTheClock) {
    const std::pair<int, std::string> cases[] = {{2, "Domingo"}, {4, "Terça"}, {8, "Sábado"}};
    for (const auto& [day, esperado] : cases) {
        platform::SetClock([day] { return platform::EncodeDateTime(2024, 6, day, 23, 59, 0, 0); });
        EXPECT_EQ(DiaSemanaExtenso(), esperado) << day;
    }
    platform::SetClock({});
}

TEST(JsonTratado, RemovesOnlyTheFirstLineBreak) {
    EXPECT_EQ(JsonTratado("{\r\n\"a\":1\r\n}"), "{\"a\":1\r\n}");
    EXPECT_EQ(JsonTratado("{\n}"), "{\n}");
}

TEST(FileToBase64, WholeFileOnOneLineAndAMissingFileRaises) {
    testsupport::TempFolder temp;
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i));
    testsupport::WriteFile(temp.path() / "dados.bin", bytes);
    EXPECT_EQ(FileToBase64((temp.path() / "dados.bin").string(), 100),
              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9Q"
              "UVJTVFVWV1hZWltcXV5fYGFiYw==");
    EXPECT_THROW(FileToBase64((temp.path() / "falta.bin").string(), 100), std::runtime_error);
}

TEST(FileToBase64, OnlyRegularFilesWithinTheLimitAreRead) {
    testsupport::TempFolder temp;
    testsupport::WriteFile(temp.path() / "grande.bin", std::string(101, 'x'));
    const auto fila = temp.path() / "fila";
    ASSERT_EQ(mkfifo(fila.c_str(), 0600), 0);  // opening it would wait for a writer for ever
    for (const std::string& caminho : {(temp.path() / "grande.bin").string(), std::string("/dev/zero"), fila.string(),
                                      temp.folder()}) {
        try {
            FileToBase64(caminho, 100);
            ADD_FAILURE() << caminho << " read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(platform::ExcludeTrailingPathDelimiter(caminho)), std::string::npos)
                << e.what();
        }
    }
}

TEST(CriptografaByte, LowBytesXoredWithTheKeyInLowerCaseHex) {
    struct Case { const char* chave; const char* texto; const char* cifra; };
    const Case cases[] = {
        {"", "abc", "616263"},
        {"ab", "abc", "000002"},   // the key repeats
        {"\x01", "AZ", "405b"},
        {"", "é", "e9"},           // one character, not its two UTF-8 bytes
        {"", "€", "ac"},           // U+20AC keeps its low byte
        {"é", "é", "00"},
        {"k", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CriptografaByte(c.chave, c.texto), c.cifra) << c.texto;
}

TEST(DescriptografaByte, InvertsTheCipherForEightBitTexts) {
    for (const std::string chave : {"", "K3y-ÇÃ", "0123456789"}) {
        for (const std::string texto : {"Configuração 123", "{\"Comando\":\"ARQ\"}", "ÿ\x01 "}) {
            EXPECT_EQ(DescriptografaByte(chave, CriptografaByte(chave, texto)), texto) << chave << " / " << texto;
        }
    }
    EXPECT_EQ(DescriptografaByte("", "4142zz4"), "AB ");  // non-hex pair is a blank, odd tail ignored
    EXPECT_EQ(DescriptografaByte("", "E9"), "é");
}

using testsupport::WriteZip;

TEST(ExtraiZip, ExtractsEveryEntryAndListsThemInArchiveOrder) {
    testsupport::TempFolder temp;
    const auto zip = temp.path() / "pacote.zip";
    WriteZip(zip, {{"Leia-me.txt", "um"}, {"sub/", ""}, {"sub/dois.txt", "dois"}, {"outra/pasta/três.txt", "três"}});

    std::vector<std::string> files;
    EXPECT_TRUE(ExtraiZip(zip.string(), (temp.path() / "destino").string(), true, files));
    EXPECT_EQ(files, (std::vector<std::string>{"Leia-me.txt", "sub/", "sub/dois.txt", "outra/pasta/três.txt"}));
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "destino" / "Leia-me.txt"), "um");
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "destino" / "sub" / "dois.txt"), "dois");
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "destino" / "outra" / "pasta" / "três.txt"), "três");
    EXPECT_FALSE(fs::exists(zip));  // auto-delete after a good extraction
}

// What an extraction writes has its mode from the start, whatever the umask: a backup's
// data is never open to other accounts, not even while it is unpacked.
TEST(ExtraiZip, EveryFileHasTheModeItsCallerAsksForWhateverTheUmask) {
    testsupport::TempFolder temp;
    const auto zip = temp.path() / "backup.zip";
    WriteZip(zip, {{"DADOS.FBK", std::string(200000, 'd')}, {"sub/XML.FBK", "xml"}});
    const testsupport::UmaskDoEscopo umask(0);
    const std::pair<platform::FileAccess, fs::perms> casos[] = {
        {platform::FileAccess::OwnerAndGroup, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {platform::FileAccess::Everyone,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
    };
    int rodada = 0;
    for (const auto& [acesso, modo] : casos) {
        const fs::path destino = temp.path() / ("destino" + std::to_string(++rodada));
        std::vector<std::string> entradas;
        ASSERT_TRUE(ExtraiZip(zip.string(), destino.string(), false, entradas, {.Acesso = acesso}));
        for (const char* arquivo : {"DADOS.FBK", "sub/XML.FBK"})
            EXPECT_EQ(fs::status(destino / arquivo).permissions(), modo) << arquivo;
        EXPECT_EQ(testsupport::ReadFile(destino / "DADOS.FBK"), std::string(200000, 'd'));
    }
}

TEST(ZipLegivel, OnlyAWholeZipWithEntriesReads) {
    testsupport::TempFolder temp;
    const auto zip = temp.path() / "pacote.zip";
    WriteZip(zip, {{"Doravel.exe", std::string(4096, 'x')}, {"Leia-me.txt", "novo"}});
    const std::string inteiro = testsupport::ReadFile(zip);
    std::string erro;
    EXPECT_TRUE(ZipLegivel(zip.string(), erro)) << erro;
    // Each entry with the bytes read from it.
    std::map<std::string, std::uint64_t> entradas;
    EXPECT_TRUE(ZipLegivel(zip.string(), erro, &entradas)) << erro;
    EXPECT_EQ(entradas, (std::map<std::string, std::uint64_t>{{"Doravel.exe", 4096}, {"Leia-me.txt", 4}}));

    std::string adulterado = inteiro;
    adulterado[0] = 'X';  // the first entry's local header no longer agrees with the directory
    const std::pair<const char*, std::string> recusados[] = {
        {"short of its last byte", inteiro.substr(0, inteiro.size() - 1)},
        {"cut in half", inteiro.substr(0, inteiro.size() / 2)},
        {"a damaged entry header", adulterado},
        {"an entry whose data fails its CRC", testsupport::WithFlippedCrc(inteiro, 1)},
        // libzip inflates it to its end and finds the CRC good.
        {"an entry that inflates past its declared size", testsupport::WithDeclaredSize(inteiro, 0, 100)},
        {"no entries", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
        {"a page", "<html>Em manutenção</html>"},
    };
    for (const auto& [caso, bytes] : recusados) {
        testsupport::WriteFile(zip, bytes);
        erro.clear();
        EXPECT_FALSE(ZipLegivel(zip.string(), erro)) << caso;
        EXPECT_FALSE(erro.empty()) << caso;
    }
    EXPECT_FALSE(ZipLegivel((temp.path() / "faltando.zip").string(), erro));
}

TEST(ExtraiZip, ThreeArgumentFormKeepsTheZipAndDefaultsToItsFolder) {
    testsupport::TempFolder temp;
    const auto zip = temp.path() / "pacote.zip";
    WriteZip(zip, {{"a.txt", "A"}});
    EXPECT_TRUE(ExtraiZip(zip.string(), "", true));
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "a.txt"), "A");
    EXPECT_TRUE(fs::exists(zip));
}

TEST(ExtraiZip, AZipNamedWithoutAFolderExtractsIntoTheWorkingFolder) {
    testsupport::TempFolder temp;
    WriteZip(temp.path() / "pacote.zip", {{"a.txt", "A"}});
    const fs::path anterior = fs::current_path();
    fs::current_path(temp.path());
    const bool extraido = ExtraiZip("pacote.zip", "", false);
    fs::current_path(anterior);
    EXPECT_TRUE(extraido);
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "a.txt"), "A");
}

TEST(ExtraiZip, FirstEntryThatIsAFolderReportsFalseAndKeepsTheZip) {
    testsupport::TempFolder temp;
    const auto zip = temp.path() / "pacote.zip";
    WriteZip(zip, {{"pasta/", ""}, {"pasta/a.txt", "A"}});
    std::vector<std::string> files;
    EXPECT_FALSE(ExtraiZip(zip.string(), temp.folder() + "destino", true, files));
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "destino" / "pasta" / "a.txt"), "A");
    EXPECT_TRUE(fs::exists(zip));
}

TEST(ExtraiZip, EntriesThatLeaveTheTargetFolderRefuseTheWholeArchive) {
    for (const std::string evil : {"../fora.txt", "sub/../../fora.txt", "..\\fora.txt", "/tmp/brelix-fora.txt",
                                   "C:\\fora.txt"}) {
        testsupport::TempFolder temp;
        const auto zip = temp.path() / "mau.zip";
        WriteZip(zip, {{"primeiro.txt", "ok"}, {evil, "x"}});
        const auto destino = temp.path() / "a" / "destino";

        EXPECT_FALSE(ExtraiZip(zip.string(), destino.string(), false)) << evil;
        std::vector<std::string> files;
        EXPECT_THROW(ExtraiZip(zip.string(), destino.string(), true, files), std::runtime_error) << evil;

        EXPECT_FALSE(fs::exists(destino / "primeiro.txt")) << evil;  // nothing written at all
        EXPECT_FALSE(fs::exists(temp.path() / "a" / "fora.txt")) << evil;
        EXPECT_FALSE(fs::exists(temp.path() / "fora.txt")) << evil;
        EXPECT_FALSE(fs::exists("/tmp/brelix-fora.txt")) << evil;
        EXPECT_TRUE(fs::exists(zip)) << evil;
    }
}

TEST(ExtraiZip, ARestoresExtractionWritesOverNothingAndTakesBackWhatItWroteWhenItFails) {
    testsupport::TempFolder temp;
    const auto destino = temp.path() / "destino";
    fs::create_directories(destino);
    testsupport::WriteFile(destino / "DADOS.FDB", "live database");
    const auto zip = temp.path() / "copia.zip";
    WriteZip(zip, {{"LEIAME.txt", "a"}, {"DADOS.FDB", "copy"}});
    const TOpcoesExtracao opcoes{.SemSobrescrever = true, .LimitaTamanho = true};
    std::vector<std::string> files;
    try {
        ExtraiZip(zip.string(), destino.string(), false, files, opcoes);
        ADD_FAILURE() << "extracted over a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Arquivo já existente no destino: " + (destino / "DADOS.FDB").string()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(testsupport::ReadFile(destino / "DADOS.FDB"), "live database");
    EXPECT_FALSE(fs::exists(destino / "LEIAME.txt"));

    // An entry that inflates past the size the archive declares for it stops the
    // extraction, and what was written goes again.
    const auto mentiroso = temp.path() / "mentiroso.zip";
    WriteZip(mentiroso, {{"a.txt", "first"}, {"b.bin", std::string(200000, 'z')}});
    testsupport::WriteFile(mentiroso, testsupport::WithDeclaredSize(testsupport::ReadFile(mentiroso), 1, 1000));
    std::vector<std::string> extraidos;
    const auto outro = temp.path() / "outro";
    EXPECT_THROW(ExtraiZip(mentiroso.string(), outro.string(), false, files,
                           {.SemSobrescrever = true, .LimitaTamanho = true, .Extraidos = &extraidos}),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(outro));  // nor the folder made for it
    EXPECT_TRUE(extraidos.empty());
    // Where files may be written over (an update), a refused package leaves nothing
    // either: not the entries before, not the folder made for it.
    const auto atualizacao = temp.path() / "atualizacao";
    EXPECT_THROW(ExtraiZip(mentiroso.string(), atualizacao.string(), false, files, {.LimitaTamanho = true}),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(atualizacao));

    // A good archive: the files written, in archive order.
    const auto bom = temp.path() / "bom.zip";
    WriteZip(bom, {{"b.txt", "b"}, {"x/", ""}, {"x/a.txt", "a"}});
    EXPECT_TRUE(ExtraiZip(bom.string(), outro.string(), false, files,
                          {.SemSobrescrever = true, .LimitaTamanho = true, .Extraidos = &extraidos}));
    EXPECT_EQ(extraidos, (std::vector<std::string>{(outro / "b.txt").string(), (outro / "x" / "a.txt").string()}));
}

TEST(ExtraiZip, DeclaredSizesThatWrapOrPassTheFreeSpaceRefuseTheArchiveBeforeAnyByte) {
    testsupport::TempFolder temp;
    const std::string zeros(1024 * 1024, '\0');  // about a kilobyte deflated
    constexpr std::uint64_t quarto = std::uint64_t{1} << 62;
    const auto quatro = temp.path() / "quatro.zip";  // 4 x 2^62 sums to 0 in 64 bits
    testsupport::WriteZipDeclaring(quatro, {{"a.bin", zeros, quarto}, {"b.bin", zeros, quarto},
                                            {"c.bin", zeros, quarto}, {"d.bin", zeros, quarto}});
    const auto um = temp.path() / "um.zip";
    testsupport::WriteZipDeclaring(um, {{"a.bin", zeros, quarto}});
    struct Caso { fs::path zip; std::string erro; };
    for (const auto& [zip, erro] : {Caso{quatro, "Tamanhos declarados no arquivo zip"},
                                   Caso{um, "Espaço livre insuficiente em "}}) {
        for (const TOpcoesExtracao& opcoes : {TOpcoesExtracao{.LimitaTamanho = true},
                                              TOpcoesExtracao{.SemSobrescrever = true, .LimitaTamanho = true}}) {
            const auto destino = temp.path() / "novo" / "destino";
            std::vector<std::string> files;
            try {
                ExtraiZip(zip.string(), destino.string(), false, files, opcoes);
                ADD_FAILURE() << zip << " extracted";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(erro), std::string::npos) << e.what();
            }
            EXPECT_FALSE(fs::exists(temp.path() / "novo")) << zip;
        }
    }
    // Sizes told truly extract as ever.
    const auto certo = temp.path() / "certo.zip";
    testsupport::WriteZipDeclaring(certo, {{"a.bin", zeros, zeros.size()}, {"b.txt", "b", 1}});
    std::vector<std::string> files;
    EXPECT_TRUE(ExtraiZip(certo.string(), temp.folder() + "certo", false, files, {.LimitaTamanho = true}));
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "certo" / "a.bin"), zeros);
}

TEST(ExtraiZip, TwoEntriesThatNameOneFileRefuseTheArchiveBeforeAnyByte) {
    testsupport::TempFolder temp;
    const std::vector<std::vector<testsupport::EntryDeclaring>> arquivos = {
        {{"LEIAME.txt", "a", 1}, {"DADOS.FBK", "primeiro", 8}, {"DADOS.FBK", "segundo", 7}},
        {{"sub/x.txt", "1", 1}, {"sub\\x.txt", "2", 1}},
        {{"sub/x.txt", "1", 1}, {"sub/./x.txt", "2", 1}},
    };
    for (const auto& entradas : arquivos) {
        const auto zip = temp.path() / "repetido.zip";
        testsupport::WriteZipDeclaring(zip, entradas);
        const auto destino = temp.path() / "destino";
        std::vector<std::string> files;
        try {
            ExtraiZip(zip.string(), destino.string(), false, files, {.SemSobrescrever = true, .LimitaTamanho = true});
            ADD_FAILURE() << entradas.back().name << " extracted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Entrada repetida no arquivo zip: " + entradas.back().name);
        }
        EXPECT_FALSE(fs::exists(destino)) << entradas.back().name;
        EXPECT_FALSE(ExtraiZip(zip.string(), destino.string(), false));
        EXPECT_FALSE(fs::exists(destino)) << entradas.back().name;
    }
}

TEST(ExtraiZip, UnreadableOrEmptyArchives) {
    testsupport::TempFolder temp;
    const auto broken = temp.path() / "quebrado.zip";
    testsupport::WriteFile(broken, "isto não é um zip");
    const auto empty = temp.path() / "vazio.zip";
    testsupport::WriteFile(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    std::vector<std::string> files;

    EXPECT_FALSE(ExtraiZip(broken.string(), temp.folder(), false));
    EXPECT_THROW(ExtraiZip(broken.string(), temp.folder(), false, files), std::runtime_error);
    EXPECT_THROW(ExtraiZip((temp.path() / "falta.zip").string(), temp.folder(), false, files), std::runtime_error);
    EXPECT_TRUE(ExtraiZip(empty.string(), temp.folder(), false));
    EXPECT_THROW(ExtraiZip(empty.string(), temp.folder(), true, files), std::runtime_error);
    EXPECT_TRUE(fs::exists(empty));
}

TEST(CaminhosETextos, NameOnlyWithDelimAndOccurrences) {
    EXPECT_EQ(NameOnly("C:\\pasta.v2\\arquivo.txt"), "C:\\pasta.v2\\arquivo");
    EXPECT_EQ(NameOnly("/x/backup.tar.gz"), "/x/backup.tar");
    EXPECT_EQ(NameOnly("/x.d/semextensao"), "/x.d/semextensao");
    EXPECT_EQ(NameOnly("arquivo"), "arquivo");
    EXPECT_EQ(WithDelim("/pasta"), "/pasta/");
    EXPECT_EQ(WithDelim("/pasta/"), "/pasta/");
    EXPECT_EQ(WithDelim(""), "");
    EXPECT_EQ(OccurrencesOfChar("a;b;;c", ';'), 3);
    EXPECT_EQ(OccurrencesOfChar("", ';'), 0);
}

TEST(StrToForcarGeracaoTag, OrdinalsAndEverythingElseAsNever) {
    EXPECT_EQ(StrToForcarGeracaoTag("0"), fgtNunca);
    EXPECT_EQ(StrToForcarGeracaoTag("1"), fgtSomenteProducao);
    EXPECT_EQ(StrToForcarGeracaoTag("2"), fgtSomenteHomologacao);
    EXPECT_EQ(StrToForcarGeracaoTag("3"), fgtSempre);
    EXPECT_EQ(StrToForcarGeracaoTag("4"), fgtNunca);
    EXPECT_EQ(StrToForcarGeracaoTag("-1"), fgtNunca);
    EXPECT_EQ(StrToForcarGeracaoTag("x"), fgtNunca);
}

TEST(DFe, ModelFromTheAccessKeyAndStatusSets) {
    EXPECT_EQ(DFeTipoFromChave("53240612345678000190550010000001231000001234"), 55);
    EXPECT_EQ(DFeTipoFromChave("53240612345678000190650010000001231000001234"), 65);
    EXPECT_EQ(DFeTipoFromChave("53240612345678000190570010000001231000001234"), 57);
    EXPECT_EQ(DFeTipoFromChave("532406123456780001905X0010000001231000001234"), 0);
    EXPECT_EQ(DFeTipoFromChave("53240612"), 0);
    EXPECT_EQ(DFeTipoFromChave(""), 0);

    for (int codigo : {100, 101, 102, 110, 135, 150, 151, 205, 206, 218, 240, 256, 301, 303, 420})
        EXPECT_TRUE(DFeSituacaoProcessado(codigo)) << codigo;
    for (int codigo : {0, 103, 204, 302, 999}) EXPECT_FALSE(DFeSituacaoProcessado(codigo)) << codigo;
    EXPECT_TRUE(DFeSituacaoAutorizado(100));
    EXPECT_TRUE(DFeSituacaoAutorizado(150));
    EXPECT_FALSE(DFeSituacaoAutorizado(101));
    EXPECT_TRUE(DFeSituacaoCancelado(101));
    EXPECT_FALSE(DFeSituacaoCancelado(100));
    EXPECT_TRUE(DFeSituacaoInutilizado(102));
    EXPECT_FALSE(DFeSituacaoInutilizado(101));
}

TEST(NomePasta, OneFolderNameThatStaysInsideItsParent) {
    const std::pair<std::string, std::string> cases[] = {
        {"LOJA EXEMPLO LTDA", "LOJA EXEMPLO LTDA"},
        {"LOJA S/A", "LOJA S_A"},
        {"../x", "_x"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"LINHA\r\nNOVA\t", "LINHA__NOVA"},
        {"  JOSÉ & FILHOS LTDA.  ", "JOSÉ & FILHOS LTDA"},
        {"..", ""},
        {" . . ", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(NomePasta(name), expected) << name;
}
