// model_offsets' plot-file reader on mutated plot commands, and the medians
// of what it read.
#include <cstdint>

#include "fuzzsupport.h"
#include "plotfile.h"
#include "stats.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init("model_offsets");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = fuzz_path("plot.gp");
    fuzz_write(path, data, size);
    fuzz_run([] {
        modarrays m;
        mo_readplot(path.c_str(), &m);
        statset st{};
        if (median(m.xdif.get(), nullptr, m.n, &st, 0))
            halfstep(st.med);
        if (median(m.ydif.get(), nullptr, m.n, &st, 0))
            halfstep(st.med);
    });
    return 0;
}
