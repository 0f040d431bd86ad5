// What a router answers (SOAP bodies, control URLs) and what the record file holds come from
// outside the program: reading them must stay inside the input, and a record read back must
// write the same again.
#include "router/RouterRecord.h"
#include "router/SoapCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sonorite::ParseSoapValues(text);
    sonorite::ParseSoapUrl(text);
    const auto openings = sonorite::ParseRouterOpenings(text);
    const std::string written = sonorite::FormatRouterOpenings(openings);
    if (sonorite::FormatRouterOpenings(sonorite::ParseRouterOpenings(written)) != written) {
        std::abort();
    }
    return 0;
}
