#pragma once
// The log lines a run of ours wrote, and the floor of writing them: the same bytes by a
// plain open(O_APPEND)/write/close per line, as the daily log is written, without our
// writer's work on each line.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

std::string ConteudoDe(const std::filesystem::path& arquivo);

// Each line of a log text with its CR LF.
std::vector<std::string> Linhas(const std::string& texto);

// The lines `arquivo` gained while `trabalho` ran.
std::vector<std::string> LinhasNovas(const std::filesystem::path& arquivo, const std::function<void()>& trabalho);

void EscreveLinhas(const std::string& arquivo, const std::vector<std::string>& linhas);

} // namespace bench
