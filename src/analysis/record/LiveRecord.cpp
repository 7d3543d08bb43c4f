#include "analysis/record/LiveRecord.h"

#include <algorithm>
#include <cmath>

#include "device/OperationalSettings.h"
#include "device/RegisterAccess.h"

namespace gyro::analysis {

LiveRecording RecordRate(RegisterAccess& regs, double seconds, const RecordHooks& hooks) {
    LiveRecording out;
    RegisterResults& results = regs.results();
    regs.ReadReg(reg::Smpl_Prd);
    out.tau0 = 1.0 / opctl::SampleRateOf(results.RegValue);
    regs.SetGyroScale();
    const double scale = regs.table()[reg::Gyro_Out].scale;
    out.rates.reserve(static_cast<std::size_t>(std::max(0.0, seconds / out.tau0)) + 16);

    // A sample waiting from before the start is not part of the record.
    regs.ReadReg(reg::Gyro_Out);
    const double start = hooks.clock();
    for (;;) {
        regs.ReadReg(reg::Gyro_Out);
        if (results.RegNewData) out.rates.push_back(results.RegValue * scale);
        out.elapsed = hooks.clock() - start;
        if (out.elapsed >= seconds) break;
        if (hooks.poll && !hooks.poll({out.elapsed, seconds, out.rates.size()})) {
            out.cancelled = true;
            break;
        }
    }
    // Samples that fell due in the time taken, less the one the phase of the sampling may
    // have put just outside it.
    const auto made = static_cast<std::size_t>(std::floor(out.elapsed / out.tau0 + 1e-9));
    out.missed = made > out.rates.size() + 1 ? made - out.rates.size() - 1 : 0;
    return out;
}

}  // namespace gyro::analysis
