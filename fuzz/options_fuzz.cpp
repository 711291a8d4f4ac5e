// The command line. The bytes split at each NUL into the arguments after the
// program's name; they are parsed, never run. A refusal is one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"crumblo"};
    std::string word;
    for (const char c : fuzz::asText(data, size)) {
        if (c == '\0') {
            words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (size > 0) words.push_back(std::move(word));
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);

    std::string error;
    const auto options = app::parseOptions(static_cast<int>(words.size()), argv.data(), error);
    if (!options && error.empty()) std::abort();  // a refusal always says why
    return 0;
}
