// One 40 MB backup volume sent by EnviaBackupNuvemParticionado (the module prepared,
// the volume read, the event call with its Base64 made while it goes out, the folder
// removed), beside the floor measured in the same run without our layers: the same
// volume read whole, turned into Base64 in one buffer and posted by plain libcurl. Both
// go to one server on 127.0.0.1, in a process of its own, that reads and drops the body.
// Time (best of 3) and the peak memory each adds to the process (the most of 3).
#include <curl/curl.h>
#include <openssl/evp.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "Conexoes.h"
#include "TempFolder.h"
#include "TestDatabase.h"
#include "ZipWriter.h"
#include "foundation/uAuxVCL.h"
#include "maintenance/UnitDataClientBrelixDW.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kVolume = 40 * 1024 * 1024;
constexpr int kRodadas = 3;

// The cloud's answer that accepts the volume.
constexpr const char* kAceito =
    R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovString", )"
    R"("MENSAGEM":null}, {"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", "ValueType":"ovBoolean", )"
    R"("RESULT":true}], "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})";

// Started before this process has threads; it reads every body and drops it. Its port
// comes back through the pipe.
pid_t Servidor(int& porta) {
    int canal[2];
    if (pipe(canal) != 0) return -1;
    const pid_t filho = fork();
    if (filho == 0) {
        close(canal[0]);
        httplib::Server servidor;
        // The form is dropped unread: the library must not take it for one to parse.
        servidor.set_pre_routing_handler([](const httplib::Request& pedido, httplib::Response&) {
            const_cast<httplib::Request&>(pedido).headers.erase("Content-Type");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        servidor.Post(R"(/(.*))", [](const httplib::Request&, httplib::Response& resposta,
                                     const httplib::ContentReader& leitor) {
            leitor([](const char*, std::size_t) { return true; });
            resposta.set_content(kAceito, "application/json");
        });
        servidor.set_payload_max_length(std::numeric_limits<std::size_t>::max());
        const int p = servidor.bind_to_any_port("127.0.0.1");
        if (write(canal[1], &p, sizeof p) != sizeof p) _exit(1);
        close(canal[1]);
        servidor.listen_after_bind();
        _exit(0);
    }
    close(canal[1]);
    if (filho < 0 || read(canal[0], &porta, sizeof porta) != sizeof porta) porta = 0;
    close(canal[0]);
    return filho;
}

long StatusKb(const char* campo) {
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind(campo, 0) == 0) return std::stol(linha.substr(std::string(campo).size()));
    return 0;
}

struct Medida {
    double segundos = 0;
    double megabytes = 0;  // the peak resident memory above what the process held before
};

// The work's time and the peak memory it adds: the kernel's peak mark is set back to the
// present resident size first.
Medida Mede(const std::function<bool()>& trabalho, bool& ok) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long antes = StatusKb("VmRSS:");
    const auto inicio = std::chrono::steady_clock::now();
    ok = trabalho();
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    return {segundos, static_cast<double>(StatusKb("VmHWM:") - antes) / 1024.0};
}

size_t Descarta(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: the volume read, its Base64 made in one buffer, posted by libcurl.
bool PostaPuro(const std::string& volume, int porta) {
    std::ifstream entrada(volume, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    std::string base64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                                           static_cast<int>(bytes.size()))));
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/piso";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, base64.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(base64.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Descarta);
    const CURLcode codigo = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return codigo == CURLE_OK && status == 200;
}

} // namespace

int main() {
    int porta = 0;
    const pid_t servidor = Servidor(porta);
    if (servidor <= 0 || porta <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int resultado = 0;
    {
        testsupport::TestInstallation instalacao;
        GravaParametroIni("NUVEM", "Host", "127.0.0.1");
        GravaParametroIni("NUVEM", "Porta", std::to_string(porta));
        testsupport::Conexoes conexoes;
        auto& [fd, fdXml, dbx, dbxXml] = conexoes;
        db::SQLQuery query(nullptr, "qryBench");
        query.SetConnection(&dbx);
        query.SetSQL("INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '12345678000195')");
        query.ExecSQL();

        // A set's last volume, as a later call finds it in the upload's folder.
        std::string bytes(kVolume, '\0');
        std::mt19937 gerador(7);
        for (char& c : bytes) c = static_cast<char>(gerador() & 0xFF);
        const fs::path pasta = fs::path(TempDir()) / "BackupNuvem" / "Bench.20240131230000000";
        const fs::path volume = pasta / "BenchP.z01";
        testsupport::TempFolder piso;
        const fs::path volumePiso = piso.path() / "BenchP.z01";
        testsupport::WriteFile(volumePiso, bytes);

        Medida nosso{1e9, 0}, puro{1e9, 0};
        for (int rodada = 0; rodada < kRodadas && resultado == 0; ++rodada) {
            fs::create_directories(pasta);
            testsupport::WriteFile(volume, bytes);
            testsupport::WriteFile(pasta / "BenchP.zip", "last");
            // The record of the set that a first call keeps beside its volumes.
            testsupport::WriteVolumeRecord(pasta / "BenchP.crc", {volume, pasta / "BenchP.zip"});
            bool ok = false;
            const Medida m = Mede(
                [&] {
                    TDataClientBrelixDW cliente;
                    return cliente.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml) &&
                           cliente.EnviaBackupNuvemParticionado(volume.string());
                },
                ok);
            if (!ok || fs::exists(pasta)) {
                const std::string log = instalacao.LogText();
                std::fprintf(stderr, "the upload failed; the log's end:\n%s\n",
                             log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
                resultado = 1;
                break;
            }
            const Medida p = Mede([&] { return PostaPuro(volumePiso.string(), porta); }, ok);
            if (!ok) {
                std::fprintf(stderr, "the plain post failed\n");
                resultado = 1;
                break;
            }
            std::printf("run %d: ours %.2f s, +%.0f MB; plain libcurl %.2f s, +%.0f MB\n", rodada + 1, m.segundos,
                        m.megabytes, p.segundos, p.megabytes);
            nosso = {std::min(nosso.segundos, m.segundos), std::max(nosso.megabytes, m.megabytes)};
            puro = {std::min(puro.segundos, p.segundos), std::max(puro.megabytes, p.megabytes)};
        }
        if (resultado == 0) {
            std::printf("one 40 MB volume (ours): %.2f s, peak +%.0f MB\n", nosso.segundos, nosso.megabytes);
            std::printf("floor (read, Base64, plain libcurl POST): %.2f s, peak +%.0f MB\n", puro.segundos,
                        puro.megabytes);
            std::printf("ratio: time %.2f, peak memory %.2f\n", nosso.segundos / puro.segundos,
                        nosso.megabytes / puro.megabytes);
        }
    }
    curl_global_cleanup();
    kill(servidor, SIGTERM);  // the server this program started
    waitpid(servidor, nullptr, 0);
    return resultado;
}
