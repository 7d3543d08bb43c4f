// The noise analysis's reader of rate records (datalog files in every form, one value per
// line), then the Allan deviation of what it read.
#include <cmath>

#include "FuzzInput.h"
#include "analysis/AllanDeviation.h"
#include "analysis/RecordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    const analysis::ReadResult read = analysis::ReadRateText(fuzz::Text(data, size));
    fuzz::Check(read.record.has_value() != !read.error.empty());
    if (!read.record) return 0;
    for (double r : read.record->rates) fuzz::Check(std::isfinite(r));
    if (read.record->tau0) fuzz::Check(*read.record->tau0 > 0 && std::isfinite(*read.record->tau0));
    const std::vector<double>& rates = read.record->rates;
    const double tau0 = read.record->tau0.value_or(1.0 / 256);
    const auto factors = analysis::AveragingFactors({}, rates.size(), tau0);
    analysis::ComputeOptions one;
    one.threads = 1;
    for (const analysis::AllanPoint& p :
         analysis::OverlappingAllan(rates, tau0, factors, one).points)
        fuzz::Check(!(p.adev < 0));
    return 0;
}
