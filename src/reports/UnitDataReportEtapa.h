#pragma once
// How the report module's steps log (internal to its sources): the step's name followed
// by ":" on entry and by ";" on exit, and an exception logged as "=Erro: ...;" and taken
// as the step's failure.
#include <functional>
#include <string>

bool EtapaRelatorio(const std::string& FNome, const std::function<bool()>& FCorpo);
