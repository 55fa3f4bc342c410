// Writes the volume serial of a path into a file, for the test that compares it across
// processes. Usage: VolumeSerialProbe <answer file> <path>
#include <fstream>

#include "platform/Machine.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ofstream(argv[1], std::ios::binary) << platform::VolumeSerial(argv[2]);
    return 0;
}
