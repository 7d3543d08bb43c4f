#include "analysis/AllanDeviation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace gyro::analysis {

namespace {

// The integer grid: the record's half spread maps to this many steps, which keeps every
// window sum of up to 2^31 samples inside 64 bits.
constexpr double kGridSteps = 2147483000.0;
constexpr std::size_t kMaxSamples = std::size_t{1} << 31;
constexpr unsigned kMaxThreads = 64;

// Work of one averaging factor is cut into chunks of at least this many terms; each chunk
// starts its window sums afresh, so the cut never depends on the number of threads and
// the result is the same on every machine.
constexpr std::uint64_t kMinChunk = std::uint64_t{1} << 20;
// Factors up to this share chunks of this many terms (a block of about a megabyte).
constexpr std::uint64_t kSharedMaxM = 4096;
constexpr std::uint64_t kSharedBlock = std::uint64_t{1} << 18;

struct Grid {
    std::vector<std::int32_t> steps;
    double unit = 0.0;  // rate units per step
};

// Runs fn(begin, end) over [0, count) cut into one piece per thread.
template <typename Fn>
void ParallelFor(std::size_t count, unsigned threads, Fn fn) {
    const std::size_t pieces =
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, count / 65536));
    std::vector<std::jthread> pool;
    for (std::size_t p = 1; p < pieces; ++p)
        pool.emplace_back([&, p] { fn(count * p / pieces, count * (p + 1) / pieces); });
    fn(0, count / pieces);
}

Grid PutOnGrid(std::span<const double> rates, unsigned threads) {
    Grid grid;
    const std::size_t n = rates.size();
    std::vector<double> lows(threads, rates[0]), highs(threads, rates[0]);
    std::atomic<unsigned> slot{0};
    ParallelFor(n, threads, [&](std::size_t a, std::size_t b) {
        const unsigned s = slot++;
        const auto [lo, hi] = std::minmax_element(rates.begin() + a, rates.begin() + b);
        lows[s] = *lo;
        highs[s] = *hi;
    });
    const double low = *std::min_element(lows.begin(), lows.end());
    const double high = *std::max_element(highs.begin(), highs.end());
    const double half = (high - low) / 2.0;
    const double centre = low + half;
    grid.steps.resize(n);
    if (!(half > 0.0)) return grid;  // a constant record: every difference is 0
    const double scale = kGridSteps / half;
    grid.unit = half / kGridSteps;
    std::int32_t* steps = grid.steps.data();
    ParallelFor(n, threads, [&](std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) {
            const double v = (rates[i] - centre) * scale;
            steps[i] = static_cast<std::int32_t>(v + (v < 0.0 ? -0.5 : 0.5));
        }
    });
    return grid;
}

// Sum of the squared second differences d_k = W(k + m) - W(k), W(k) the sum of m steps
// from k, for k in [k0, k1).
double SquaredDifferences(const std::int32_t* q, std::uint64_t m, std::uint64_t k0,
                          std::uint64_t k1) {
    std::int64_t w1 = 0, w2 = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        w1 += q[k0 + i];
        w2 += q[k0 + m + i];
    }
    const std::int32_t* a = q + k0;
    const std::int32_t* b = q + k0 + m;
    const std::int32_t* c = q + k0 + 2 * m;
    const std::uint64_t n = k1 - k0;
    // d moves by the second difference of the steps themselves: one running sum.
    std::int64_t d = w2 - w1;
    double acc[4] = {0, 0, 0, 0};
    std::uint64_t k = 0;
    // Four accumulators so the additions do not wait on each other.
    for (; k + 4 < n; k += 4) {
        for (int j = 0; j < 4; ++j) {
            const auto x = static_cast<double>(d);
            acc[j] += x * x;
            d += std::int64_t{c[k + j]} - 2 * std::int64_t{b[k + j]} + a[k + j];
        }
    }
    for (; k < n; ++k) {
        const auto x = static_cast<double>(d);
        acc[0] += x * x;
        if (k + 1 < n) d += std::int64_t{c[k]} - 2 * std::int64_t{b[k]} + a[k];
    }
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// Terms [k0, k1) of the factors first..last; their sums go to partial[slot...].
struct Chunk {
    std::size_t first, last;
    std::uint64_t k0, k1;
    std::size_t slot;
};

}  // namespace

std::vector<std::uint64_t> AveragingFactors(const TauChoice& choice, std::size_t samples,
                                            double tau0) {
    std::vector<std::uint64_t> m;
    const std::uint64_t generatedMax = samples / 4;
    switch (choice.kind) {
        case TauChoice::Kind::Octave:
            for (std::uint64_t f = 1; f <= generatedMax; f *= 2) m.push_back(f);
            break;
        case TauChoice::Kind::Decade:
            for (std::uint64_t decade = 1; decade <= generatedMax; decade *= 10)
                for (std::uint64_t f : {decade, 2 * decade, 4 * decade})
                    if (f <= generatedMax) m.push_back(f);
            break;
        case TauChoice::Kind::PerDecade: {
            const int n = std::max(1, choice.perDecade);
            for (int i = 0;; ++i) {
                const double f = std::round(std::pow(10.0, static_cast<double>(i) / n));
                if (f > static_cast<double>(generatedMax)) break;
                m.push_back(static_cast<std::uint64_t>(f));
            }
            break;
        }
        case TauChoice::Kind::Given:
            if (!(tau0 > 0.0)) break;
            for (double tau : choice.taus) {
                const double f = std::round(tau / tau0);
                if (f >= 1.0 && f <= static_cast<double>(samples / 2))
                    m.push_back(static_cast<std::uint64_t>(f));
            }
            break;
    }
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
    return m;
}

double WhiteRateEdf(std::size_t samples, std::uint64_t m) {
    const double p = static_cast<double>(samples) + 1.0;  // points of the integrated angle
    const double f = static_cast<double>(m);
    const double edf =
        (3.0 * (p - 1.0) / (2.0 * f) - 2.0 * (p - 2.0) / p) * 4.0 * f * f / (4.0 * f * f + 5.0);
    return std::max(edf, 1.0);
}

AllanCurve OverlappingAllan(std::span<const double> rates, double tau0,
                            std::span<const std::uint64_t> factors, const ComputeOptions& options) {
    AllanCurve curve;
    curve.tau0 = tau0;
    curve.samples = rates.size();
    const std::size_t n = rates.size();
    if (n < 3 || n > kMaxSamples) return curve;

    std::vector<std::uint64_t> ms;
    for (std::uint64_t m : factors)
        if (m >= 1 && 2 * m <= n) ms.push_back(m);
    std::sort(ms.begin(), ms.end());
    ms.erase(std::unique(ms.begin(), ms.end()), ms.end());
    if (ms.empty()) return curve;

    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, kMaxThreads);
    const Grid grid = PutOnGrid(rates, threads);
    // Short factors share chunks: one block of the record serves each of them in turn
    // while it is in the cache. Longer ones get chunks of their own.
    std::vector<Chunk> chunks;
    std::size_t slots = 0;
    const auto shared =
        static_cast<std::size_t>(std::upper_bound(ms.begin(), ms.end(), kSharedMaxM) - ms.begin());
    if (shared > 0) {
        const std::uint64_t terms = n + 1 - 2 * ms.front();
        for (std::uint64_t k0 = 0; k0 < terms; k0 += kSharedBlock, slots += shared)
            chunks.push_back({0, shared - 1, k0, std::min(terms, k0 + kSharedBlock), slots});
    }
    for (std::size_t p = shared; p < ms.size(); ++p) {
        const std::uint64_t terms = n + 1 - 2 * ms[p];
        const std::uint64_t size = std::max(kMinChunk, 16 * ms[p]);
        for (std::uint64_t k0 = 0; k0 < terms; k0 += size)
            chunks.push_back({p, p, k0, std::min(terms, k0 + size), slots++});
    }
    // Long chunks first, so the last ones to finish are short.
    auto cost = [&](const Chunk& c) {
        return (c.k1 - c.k0) * (c.last - c.first + 1) + 2 * ms[c.last];
    };
    std::vector<std::size_t> schedule(chunks.size());
    for (std::size_t i = 0; i < schedule.size(); ++i) schedule[i] = i;
    std::stable_sort(schedule.begin(), schedule.end(), [&](std::size_t a, std::size_t b) {
        return cost(chunks[a]) > cost(chunks[b]);
    });
    std::vector<double> partial(slots, 0.0);
    if (grid.unit > 0.0) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next++; i < schedule.size(); i = next++) {
                if (options.stop.stop_requested()) return;
                const Chunk& c = chunks[schedule[i]];
                for (std::size_t p = c.first; p <= c.last; ++p) {
                    const std::uint64_t k1 = std::min<std::uint64_t>(c.k1, n + 1 - 2 * ms[p]);
                    if (c.k0 < k1)
                        partial[c.slot + p - c.first] =
                            SquaredDifferences(grid.steps.data(), ms[p], c.k0, k1);
                }
            }
        };
        std::vector<std::jthread> pool;
        for (std::size_t t = 1; t < std::min<std::size_t>(threads, chunks.size()); ++t)
            pool.emplace_back(work);
        work();
        pool.clear();
        if (options.stop.stop_requested()) {
            curve.cancelled = true;
            return curve;
        }
    }

    // Each factor's chunks are added in the order of their start, whatever thread computed
    // them: the chunks were made in that order.
    std::vector<long double> sums(ms.size(), 0.0L);
    for (const Chunk& c : chunks)
        for (std::size_t p = c.first; p <= c.last; ++p) sums[p] += partial[c.slot + p - c.first];

    for (std::size_t p = 0; p < ms.size(); ++p) {
        AllanPoint point;
        point.m = ms[p];
        point.tau = static_cast<double>(point.m) * tau0;
        point.terms = n + 1 - 2 * point.m;
        const long double mm = static_cast<long double>(point.m);
        const long double var = sums[p] / (2.0L * mm * mm * static_cast<long double>(point.terms));
        point.adev = static_cast<double>(std::sqrt(var)) * grid.unit;
        point.edf = WhiteRateEdf(n, point.m);
        const Interval ci = ConfidenceInterval(point.adev, point.edf);
        point.lower = ci.lower;
        point.upper = ci.upper;
        curve.points.push_back(point);
    }
    return curve;
}

double NonOverlappingAdev(std::span<const double> rates, std::uint64_t m) {
    if (m == 0) return 0.0;
    const std::size_t intervals = rates.size() / m;
    if (intervals < 2) return 0.0;
    long double sum = 0.0L, previous = 0.0L;
    for (std::size_t j = 0; j < intervals; ++j) {
        long double mean = 0.0L;
        for (std::uint64_t i = 0; i < m; ++i) mean += rates[j * m + i];
        mean /= static_cast<long double>(m);
        if (j > 0) sum += (mean - previous) * (mean - previous);
        previous = mean;
    }
    return static_cast<double>(std::sqrt(sum / (2.0L * static_cast<long double>(intervals - 1))));
}

// ---------------------------------------------------------------------------
// Confidence

namespace {

// Regularised lower incomplete gamma function P(a, x).
double GammaP(double a, double x) {
    if (x <= 0.0) return 0.0;
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    constexpr double eps = 1e-15;
    if (x < a + 1.0) {
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::abs(term) < std::abs(sum) * eps) break;
        }
        return std::min(1.0, sum * front);
    }
    // Continued fraction of the upper function (modified Lentz).
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::abs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::abs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1.0) < eps) break;
    }
    return std::max(0.0, 1.0 - front * h);
}

double NormalQuantile(double p) {
    double lo = -40.0, hi = 40.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        (0.5 * std::erfc(-mid / std::numbers::sqrt2) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

}  // namespace

double ChiSquaredQuantile(double p, double dof) {
    if (!(p > 0.0) || !(dof > 0.0)) return 0.0;
    if (p >= 1.0) return std::numeric_limits<double>::infinity();
    if (dof > 2000.0) {
        // Wilson-Hilferty: accurate to far better than the interval needs at this size.
        const double z = NormalQuantile(p);
        const double v = 2.0 / (9.0 * dof);
        const double t = 1.0 - v + z * std::sqrt(v);
        return dof * t * t * t;
    }
    const double a = dof / 2.0;
    double lo = 0.0, hi = std::max(1.0, dof);
    while (GammaP(a, hi / 2.0) < p) hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-14 * hi; ++i) {
        const double mid = (lo + hi) / 2.0;
        (GammaP(a, mid / 2.0) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

Interval ConfidenceInterval(double adev, double edf) {
    // One standard deviation each side of a normal distribution.
    static const double tail = 0.5 * std::erfc(1.0 / std::sqrt(2.0));
    return {adev * std::sqrt(edf / ChiSquaredQuantile(1.0 - tail, edf)),
            adev * std::sqrt(edf / ChiSquaredQuantile(tail, edf))};
}

}  // namespace gyro::analysis
