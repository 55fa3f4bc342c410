#include "platform/Machine.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "TempFolder.h"

using namespace platform;

TEST(Machine, ComputerNameIsTheKernelsHostName) {
    std::ifstream kernel("/proc/sys/kernel/hostname");
    std::string hostName;
    std::getline(kernel, hostName);
    EXPECT_EQ(ComputerName(), hostName);
}

TEST(Machine, FirstIPv4IsADottedAddressThatIsNotLoopback) {
    const std::string address = FirstIPv4();
    if (address.empty()) GTEST_SKIP() << "no network interface besides loopback";
    EXPECT_TRUE(std::regex_match(address, std::regex(R"(\d{1,3}(\.\d{1,3}){3})"))) << address;
    EXPECT_NE(address.rfind("127.", 0), 0u) << address;
}

TEST(Machine, VolumeSerialIsEightUpperCaseHexDigitsAndTheSameAcrossCallsAndProcesses) {
    testsupport::TempFolder temp;
    const std::string serial = VolumeSerial(temp.path().string());
    ASSERT_TRUE(std::regex_match(serial, std::regex("[0-9A-F]{8}"))) << serial;
    EXPECT_EQ(VolumeSerial(temp.path().string()), serial);
    EXPECT_EQ(VolumeSerial(temp.folder() + "."), serial);

    const auto answer = temp.path() / "serial.txt";
    ASSERT_EQ(RunProcess(BRELIX_VOLUME_SERIAL_PROBE, {answer.string(), temp.path().string()}, {}), 0);
    EXPECT_EQ(testsupport::ReadFile(answer), serial);
}

TEST(Machine, VolumeSerialOfAMissingPathIsEmpty) {
    testsupport::TempFolder temp;
    EXPECT_EQ(VolumeSerial((temp.path() / "missing").string()), "");
}
