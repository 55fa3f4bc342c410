#pragma once
// While one lives, renaming the file `origem` fails in this test program as a refused
// permission would (the C library's rename is replaced in RenomeacaoRecusada.cpp).
#include <filesystem>

class RenomeacaoRecusada {
public:
    explicit RenomeacaoRecusada(const std::filesystem::path& origem) { recusado = origem.lexically_normal(); }
    ~RenomeacaoRecusada() { recusado.clear(); }
    RenomeacaoRecusada(const RenomeacaoRecusada&) = delete;
    RenomeacaoRecusada& operator=(const RenomeacaoRecusada&) = delete;

    static inline std::filesystem::path recusado;
};
