// A stand-in for one of the suite's programs, copied under its name: it runs until it is
// asked to end (SIGTERM), or with "ignora-term" until it is killed, and in any case for
// at most a minute; with "sai" it ends at once, showing only that it can be started; with
// "quem" it writes the accounts it runs as (effective user and group ids) and ends. It
// carries a version as our programs do, which a test may write over.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string argumento = argc > 1 ? argv[1] : "";
    if (argumento == "sai") return 0;
    if (argumento == "quem") return std::printf("%u %u\n", geteuid(), getegid()) > 0 ? 0 : 1;
    if (argumento == "ignora-term") std::signal(SIGTERM, SIG_IGN);
    std::this_thread::sleep_for(std::chrono::minutes(1));
}
