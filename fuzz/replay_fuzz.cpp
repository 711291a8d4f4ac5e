// The replay reader: the bytes are a whole replay file. It reads it or
// refuses it with a ReplayError; anything else is a fault.
#include <cstdint>

#include "app/replay.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        app::parseReplay(fuzz::asText(data, size), "fuzz.jsonl");
    } catch (const app::ReplayError&) {
    }
    return 0;
}
