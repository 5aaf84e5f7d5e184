// Grammar text through the network compiler (parser, word network, phone
// network, device files) against the sample kit, with the driver's options.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "netcomp/netcomp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kit = fuzz::built_kit().string() + "/";
    static const std::filesystem::path out = fuzz::fresh_folder("out");
    // compile_network never throws; whatever escapes is a finding.
    const netcomp::network_result result =
        netcomp::compile_network(std::string(fuzz::as_text(data, size)), kit, netcomp::network_options{}, out.string());
    fuzz::show_result(result.messages);
    return 0;
}
