/*
 * Checks the module's helpers that turn Config.ini texts into intervals and the log switch, choose
 * the timer period and decide whether a phase is due. Each test is a table of cases run in a loop,
 * with the input streamed into any failure message.
 */
#include "service/UnitPrincipal.h"

#include <gtest/gtest.h>

using namespace UnitPrincipal;
using platform::EncodeDateTime;
using platform::TDateTime;

TEST(IntervaloServico, IntegerTextsGiveTheirValueAnythingElseTheDefault) {
    // 99999999999 does not fit an int and falls back to the default, like a sign alone, a unit
    // suffix or a decimal.
    const std::pair<std::string, int> casos[] = {
        {"600", 600}, {"30", 30}, {"0", 0}, {"+45", 45}, {"-5", -5},
        {"", 77}, {"abc", 77}, {"60s", 77}, {"1.5", 77}, {"+", 77}, {"99999999999", 77},
    };
    for (const auto& [texto, valor] : casos) EXPECT_EQ(IntervaloServico(texto, 77), valor) << texto;
}

TEST(TemporizadorServico, SmallerIntervalInMillisecondsNeverBelowOneSecond) {
    struct Caso { int verificacao, execucao, ms; };
    // The period is the smaller interval times 1000, raised to 1000 ms when that is zero or
    // negative: 600/-5 gives 1000.
    const Caso casos[] = {
        {600, 60, 60000}, {600, 30, 30000}, {20, 60, 20000}, {60, 60, 60000},
        {600, 0, 1000}, {0, 60, 1000}, {600, -5, 1000},  // 0 would never fire again
    };
    for (const auto& c : casos)
        EXPECT_EQ(TemporizadorServico(c.verificacao, c.execucao), c.ms) << c.verificacao << "/" << c.execucao;
}

TEST(FaseVencida, AsksForMoreWholeSecondsThanTheIntervalInEitherDirection) {
    const TDateTime base = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
    struct Caso { TDateTime agora; TDateTime ultima; int intervalo; bool vencida; };
    // Elapsed time is cut to whole seconds before a strict comparison, so 60.999 s against 60 is
    // not due; a last run later than now, or the empty TDateTime, is due.
    const Caso casos[] = {
        {EncodeDateTime(2024, 3, 15, 10, 1, 0, 0), base, 60, false},    // exactly 60 s
        {EncodeDateTime(2024, 3, 15, 10, 1, 0, 999), base, 60, false},  // 60.999 s: still 60 whole
        {EncodeDateTime(2024, 3, 15, 10, 1, 1, 0), base, 60, true},
        {base, EncodeDateTime(2024, 3, 15, 10, 2, 0, 0), 60, true},    // clock set back
        {base, TDateTime{}, 600, true},                                // never ran
        {base, base, 0, false},
        {EncodeDateTime(2024, 3, 15, 10, 0, 1, 0), base, 0, true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(FaseVencida(c.agora, c.ultima, c.intervalo), c.vencida)
            << platform::FormatDateTime("hh:mm:ss.zzz", c.agora) << " / " << c.intervalo;
}

TEST(LogAtivoDoTexto, OnlyOneSwitchesOnAmongIntegersAndNonIntegersCountAsOn) {
    // Among integers only 1 switches on; empty or non-numeric text counts as on.
    const std::pair<std::string, bool> casos[] = {
        {"1", true}, {"0", false}, {"2", false}, {"-1", false}, {"", true}, {"abc", true}, {"Sim", true},
    };
    for (const auto& [texto, ativo] : casos) EXPECT_EQ(LogAtivoDoTexto(texto), ativo) << texto;
}
