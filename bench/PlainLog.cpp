#include "PlainLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace bench {

std::string ConteudoDe(const std::filesystem::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    for (std::size_t inicio = 0; inicio < texto.size();) {
        const auto fim = texto.find("\r\n", inicio);
        const auto proximo = fim == std::string::npos ? texto.size() : fim + 2;
        linhas.push_back(texto.substr(inicio, proximo - inicio));
        inicio = proximo;
    }
    return linhas;
}

std::vector<std::string> LinhasNovas(const std::filesystem::path& arquivo, const std::function<void()>& trabalho) {
    const auto antes = ConteudoDe(arquivo).size();
    trabalho();
    return Linhas(ConteudoDe(arquivo).substr(antes));
}

void EscreveLinhas(const std::string& arquivo, const std::vector<std::string>& linhas) {
    for (const auto& linha : linhas) {
        const int fd = open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0 || write(fd, linha.data(), linha.size()) != static_cast<ssize_t>(linha.size())) std::abort();
        close(fd);
    }
}

} // namespace bench
