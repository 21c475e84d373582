// tools/songc/measure.h - figures of rendered audio for the content checks:
// loudness (ITU-R BS.1770-4, one channel), the share of energy on either
// side of a frequency, and clicks inside a sound.
//
// Samples are 22050 Hz mono 16-bit as the game's renderer writes them;
// 32768 is full scale. Used by talvex-songc (build checks and the review
// figures) and by the content tests. Plain functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace songc {

constexpr int measure_rate = 22050;

// Returned for silence (and for anything quieter than the absolute gate).
constexpr double silent_lufs = -99.0;

// Integrated loudness in LUFS: K-weighted mean square over 400-ms blocks
// overlapping by 75 %, gated at -70 LUFS and then 10 LU below the mean.
double integrated_loudness(const std::vector<int16_t>& samples);

// The K-weighted signal (both stages of the weighting) of `samples`, in
// any unit: what the loudness measures, before the squares.
std::vector<double> k_weighted(const std::vector<double>& samples);

// The loudest 400-ms window (momentary loudness), in LUFS, stepped every
// 10 ms. A sound shorter than 400 ms counts as followed by silence.
double max_momentary_loudness(const std::vector<int16_t>& samples);

// Short-term loudness (3-s windows) every second, in LUFS (silent_lufs
// for a silent window). A sound shorter than 3 s gives one window.
std::vector<double> short_term_loudness(const std::vector<int16_t>& samples);

// How far the short-term loudness of `played` strays from that of
// `written` once both are brought to the same integrated loudness: the
// largest difference over the windows of `written` no more than 20 LU below
// its integrated loudness. LU; `at` receives the window's second.
double arc_deviation(const std::vector<int16_t>& written, const std::vector<int16_t>& played, int* at = nullptr);

// The deepest dip of the momentary loudness (400 ms, every 10 ms) within
// `reach` samples either side of sample `at`, below the median momentary
// loudness of the whole of `samples`; dB, positive for a dip.
double dip_near(const std::vector<int16_t>& samples, int64_t at, int64_t reach);

// The fraction (0..1) of the energy at frequencies below `hz`, from
// Hann-windowed 4096-point spectra overlapping by half. 0 for silence.
double energy_share_below(const std::vector<int16_t>& samples, double hz);

// Frames where the second difference jumps above `factor` times its median
// over the 5 ms around the frame (2.5 ms either side): a click. The first
// and last 5 ms of the sound, where it starts and ends, are not looked at;
// nor are second differences below `quiet` times the sound's peak, too
// faint to hear (a tail fading through the last few steps of 16 bits).
std::vector<int> find_clicks(const std::vector<int16_t>& samples, double factor = 8.0, double quiet = 0.005);

}  // namespace songc
