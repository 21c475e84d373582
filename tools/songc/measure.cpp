// tools/songc/measure.cpp - loudness, spectral shares and clicks.
#include "tools/songc/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace songc {

namespace {

constexpr double pi = 3.141592653589793;

// Direct-form-I second-order section with a0 already divided out. run keeps the last two inputs
// and outputs, so each instance must see one stream's samples in order, and it starts from zero
// state.
struct biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K weighting, from their analogue prototypes (a high
// shelf of about +4 dB above 1.5 kHz and a high pass near 38 Hz) through the
// bilinear transform at our rate; at 48 kHz they give the published
// coefficients.
struct k_weighting {
  // The shelf runs first and the high pass second (see run below). Both start from zero, so each
  // k_weighting filters from a fresh start.
  biquad shelf{}, high{};
  k_weighting() {
    const double rate = measure_rate;
    {
      const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
      // tan(pi f0 / rate) is the pre-warped frequency of the bilinear transform, so the
      // coefficients follow measure_rate.
      const double k = std::tan(pi * f0 / rate);
      const double vh = std::pow(10.0, gain_db / 20.0);
      const double vb = std::pow(vh, 0.4996667741545416);
      const double a0 = 1.0 + k / q + k * k;
      shelf.b0 = (vh + vb * k / q + k * k) / a0;
      shelf.b1 = 2.0 * (k * k - vh) / a0;
      shelf.b2 = (vh - vb * k / q + k * k) / a0;
      shelf.a1 = 2.0 * (k * k - 1.0) / a0;
      shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
      const double f0 = 38.13547087602444, q = 0.5003270373238773;
      const double k = std::tan(pi * f0 / rate);
      const double a0 = 1.0 + k / q + k * k;
      // The numerator 1, -2, 1 has a double zero at DC, so a constant offset in the input decays
      // to nothing in the output.
      high.b0 = 1.0;
      high.b1 = -2.0;
      high.b2 = 1.0;
      high.a1 = 2.0 * (k * k - 1.0) / a0;
      high.a2 = (1.0 - k / q + k * k) / a0;
    }
  }
  double run(double x) { return high.run(shelf.run(x)); }
};

// Scales each sample by 1/32768 so full scale is 1.0, then squares the weighted value. One filter
// runs across the whole vector, so its state carries from sample to sample.
std::vector<double> k_weighted_squares(const std::vector<int16_t>& samples) {
  k_weighting k;
  std::vector<double> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double y = k.run(samples[i] / 32768.0);
    out[i] = y * y;
  }
  return out;
}

// Example: a mean square of 0.01 gives -0.691 - 20 = -20.691 LUFS. Zero gives silent_lufs instead
// of log10(0).
double lufs(double mean_square) { return mean_square > 0 ? -0.691 + 10.0 * std::log10(mean_square) : silent_lufs; }

// Mean squares of windows of `window` samples starting every `hop`, over the
// sound followed by silence up to at least one window.
std::vector<double> window_means(const std::vector<double>& sq, int window, int hop) {
  // The prefix sums make each window's sum one subtraction, so the cost stays linear however much
  // the windows overlap.
  std::vector<double> prefix(sq.size() + 1, 0.0);
  for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
  std::vector<double> means;
  const size_t n = sq.size();
  // start == 0 keeps one window even when n < window. Every later window must fit entirely. With
  // empty input that single window's mean is 0.
  for (size_t start = 0; start == 0 || start + static_cast<size_t>(window) <= n; start += static_cast<size_t>(hop)) {
    const size_t end = std::min(n, start + static_cast<size_t>(window));
    // Dividing by window rather than end - start counts a short sound as padded with silence. For
    // example, 100 samples in a window of 8820 are averaged over 8820.
    means.push_back((prefix[end] - prefix[start]) / window);
  }
  return means;
}

// In-place iterative radix-2 forward transform. n must be a power of two. The first loop is the
// bit-reversal permutation, where j holds i with its bits reversed.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t j = 0; j < len / 2; ++j) {
        const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        // The twiddle factor advances by repeated multiplication, so rounding builds up over len/2
        // steps.
        w *= wl;
      }
    }
  }
}

}  // namespace

std::vector<double> k_weighted(const std::vector<double>& samples) {
  k_weighting k;
  std::vector<double> out(samples.size());
  // Unlike the int16 paths, the input is not rescaled, so the output keeps the input's unit.
  for (size_t i = 0; i < samples.size(); ++i) out[i] = k.run(samples[i]);
  return out;
}

double integrated_loudness(const std::vector<int16_t>& samples) {
  // The 400-ms blocks step by 100 ms: each is four 100-ms quarters, whose
  // K-weighted sums are taken in one pass.
  constexpr size_t quarter = measure_rate / 10;
  std::vector<double> blocks;
  // quarter is 2205 samples, so anything under 8820 samples becomes one block, padded with silence
  // by window_means.
  if (samples.size() < 4 * quarter) {
    blocks = window_means(k_weighted_squares(samples), measure_rate * 4 / 10, measure_rate / 10);
  } else {
    // A trailing partial quarter is dropped and never filtered. For example, 10000 samples give 4
    // quarters (8820 samples) and one block; the last 1180 are ignored.
    std::vector<double> quarters(samples.size() / quarter, 0.0);
    k_weighting k;
    for (size_t i = 0; i < quarters.size() * quarter; ++i) {
      const double y = k.run(samples[i] / 32768.0);
      quarters[i / quarter] += y * y;
    }
    for (size_t q = 0; q + 4 <= quarters.size(); ++q) {
      blocks.push_back((quarters[q] + quarters[q + 1] + quarters[q + 2] + quarters[q + 3]) / (4 * quarter));
    }
  }
  // The mean square whose lufs value is exactly -70. Blocks at or below it are excluded from both
  // passes.
  const double absolute_gate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
  double sum = 0;
  int count = 0;
  for (double b : blocks) {
    if (b > absolute_gate) {
      sum += b;
      ++count;
    }
  }
  if (count == 0) return silent_lufs;
  // A tenth of the mean power of the surviving blocks, which is 10 LU below them. The loudest
  // surviving block always exceeds it, so kept is at least 1 and the division below is by a
  // nonzero count.
  const double relative_gate = sum / count * std::pow(10.0, -10.0 / 10.0);
  double gated = 0;
  int kept = 0;
  for (double b : blocks) {
    if (b > absolute_gate && b > relative_gate) {
      gated += b;
      ++kept;
    }
  }
  return lufs(gated / kept);
}

double max_momentary_loudness(const std::vector<int16_t>& samples) {
  // The hop is 22050 / 100 = 220 samples in integer arithmetic, so the step is just under 10 ms.
  // Each window is 8820 samples.
  const std::vector<double> windows = window_means(k_weighted_squares(samples), measure_rate * 4 / 10, measure_rate / 100);
  // Starting at 0 makes an all-silent sound return silent_lufs.
  double best = 0;
  for (double w : windows) best = std::max(best, w);
  return lufs(best);
}

std::vector<double> short_term_loudness(const std::vector<int16_t>& samples) {
  std::vector<double> out;
  // 66150-sample windows stepping 22050 samples, so entry i covers seconds i to i + 3.
  for (double w : window_means(k_weighted_squares(samples), measure_rate * 3, measure_rate)) out.push_back(lufs(w));
  return out;
}

double arc_deviation(const std::vector<int16_t>& written, const std::vector<int16_t>& played, int* at) {
  const std::vector<double> a = short_term_loudness(written), b = short_term_loudness(played);
  const double shift = integrated_loudness(played) - integrated_loudness(written);
  const double floor = integrated_loudness(written) - 20;
  double worst = 0;
  // If no window differs by more than 0, at stays 0.
  if (at) *at = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] < floor) continue;
    const double d = std::abs(b[i] - a[i] - shift);
    if (d > worst) {
      worst = d;
      if (at) *at = static_cast<int>(i);
    }
  }
  return worst;
}

double dip_near(const std::vector<int16_t>& samples, int64_t at, int64_t reach) {
  const int hop = measure_rate / 100;
  const std::vector<double> w = window_means(k_weighted_squares(samples), measure_rate * 4 / 10, hop);
  if (w.empty()) return 0;
  std::vector<double> sorted = w;
  auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  // With an even count this picks the upper of the two middle values. The median is taken on a
  // copy so that w keeps time order.
  std::nth_element(sorted.begin(), mid, sorted.end());
  const double median = lufs(*mid);
  // Starting from the median keeps the result at zero or above.
  double lowest = median;
  // Window i covers samples [i hop, i hop + 400 ms): those that overlap the
  // stretch around `at`.
  for (size_t i = 0; i < w.size(); ++i) {
    const int64_t start = static_cast<int64_t>(i) * hop;
    // Keeps windows overlapping [at - reach, at + reach]. Example: at = 22050, reach = 2205 keeps
    // windows from i = 51 (start 11220) through i = 110 (start 24200); i = 50 ends at 19820, just
    // short of 19845.
    if (start + measure_rate * 4 / 10 < at - reach || start > at + reach) continue;
    lowest = std::min(lowest, lufs(w[i]));
  }
  return median - lowest;
}

double energy_share_below(const std::vector<int16_t>& samples, double hz) {
  constexpr size_t size = 4096;
  constexpr size_t hop = size / 2;
  std::vector<double> window(size);
  for (size_t i = 0; i < size; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / size);
  // Example: hz = 100 gives ceil(18.58) = 19, so bins 1 to 18 count as below. Bin 0 (DC) counts as
  // below whatever hz is.
  const size_t split = static_cast<size_t>(std::ceil(hz * size / measure_rate));
  double below = 0, total = 0;
  std::vector<std::complex<double>> buf(size);
  // Frames start half a frame before the sound so that its first samples
  // count as much as the others; the last frame runs past its end.
  for (long start = -static_cast<long>(hop); start < static_cast<long>(samples.size()); start += static_cast<long>(hop)) {
    for (size_t i = 0; i < size; ++i) {
      const long at = start + static_cast<long>(i);
      const double v = at >= 0 && at < static_cast<long>(samples.size()) ? samples[static_cast<size_t>(at)] : 0.0;
      buf[i] = v * window[i];
    }
    fft(buf);
    for (size_t k = 1; k <= size / 2; ++k) {
      // Bins 1 to size/2 - 1 are doubled to stand in for their negative-frequency mirrors. The bin
      // at size/2 has no mirror, so it counts once.
      const double p = std::norm(buf[k]) * (k == size / 2 ? 1.0 : 2.0);
      total += p;
      if (k < split) below += p;
    }
    below += std::norm(buf[0]);
    total += std::norm(buf[0]);
  }
  return total > 0 ? below / total : 0.0;
}

std::vector<int> find_clicks(const std::vector<int16_t>& samples, double factor, double quiet) {
  std::vector<int> clicks;
  double peak = 0;
  for (int16_t v : samples) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  const double floor = quiet * peak;
  const int n = static_cast<int>(samples.size());
  // half is 55 samples and edge is 110, so around holds 111 values. Sounds shorter than 223
  // samples return no clicks.
  const int half = measure_rate * 25 / 10000;  // 2.5 ms
  const int edge = measure_rate * 5 / 1000;    // 5 ms
  if (n < 2 * edge + 3) return clicks;
  std::vector<double> d2(static_cast<size_t>(n), 0.0);
  for (int i = 1; i + 1 < n; ++i) {
    d2[static_cast<size_t>(i)] = std::fabs(static_cast<double>(samples[static_cast<size_t>(i + 1)]) -
                                           2.0 * samples[static_cast<size_t>(i)] + samples[static_cast<size_t>(i - 1)]);
  }
  std::vector<double> around;
  for (int i = edge; i < n - edge; ++i) {
    const double here = d2[static_cast<size_t>(i)];
    // floor is in raw sample units. Checking it first skips the median for quiet frames. For
    // silence, floor is 0 and the median is 0, so nothing is reported.
    if (here < floor) continue;
    around.assign(d2.begin() + (i - half), d2.begin() + (i + half + 1));
    auto mid = around.begin() + static_cast<long>(around.size() / 2);
    std::nth_element(around.begin(), mid, around.end());
    // The comparison is strict, so a flat stretch where here equals the median is not a click.
    // Example: median 10 with factor 8 needs here above 80.
    if (here > factor * *mid) clicks.push_back(i);
  }
  return clicks;
}

}  // namespace songc
