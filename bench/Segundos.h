#pragma once
// The wall-clock time of one piece of a bench's work.
#include <chrono>
#include <functional>

inline double Segundos(const std::function<void()>& trabalho) {
    const auto inicio = std::chrono::steady_clock::now();
    trabalho();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}
