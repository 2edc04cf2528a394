// Sample-rate conversion through libsoxr's one-shot call.
#include "resample.h"

#include <soxr.h>

std::uint64_t resampled_length(std::uint64_t frames, std::uint32_t from, std::uint32_t to)
{
    // frames < 2^32 and to < 2^31: the product fits 64 bits.
    return (frames * to + from / 2) / from;
}

bool resample(const std::vector<double>& in, std::uint32_t from, std::uint32_t to,
              std::vector<double>& out, std::string& error)
{
    out.assign(resampled_length(in.size(), from, to), 0.0);
    if (in.empty() || out.empty())
        return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    // The high-quality recipe, its pass band widened from 0.913 to 0.95 of
    // the new Nyquist frequency (sox's own bandwidth): a brighter top of the
    // band, the stop band still beginning at the Nyquist frequency.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    quality.passband_end = 0.95;
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t taken = 0, given = 0;
    const soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), &taken, out.data(), out.size(),
                                        &given, &io, &quality, &runtime);
    if (e) {
        error = e;
        return false;
    }
    // What the resampler gives short of the length (a last fraction of a
    // frame) stays silent.
    return true;
}
