// A stand-in for one of the suite's programs, copied under its name: it runs until it is
// asked to end (SIGTERM), or with "ignora-term" until it is killed, and in any case for
// at most a minute.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "ignora-term") std::signal(SIGTERM, SIG_IGN);
    std::this_thread::sleep_for(std::chrono::minutes(1));
}
