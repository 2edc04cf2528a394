// Sample-rate conversion through libsoxr, one resampler kept for a pair of rates.
#include "pcm/resample.h"

#include <mutex>

#include <soxr.h>

std::uint64_t resampled_length(std::uint64_t frames, std::uint32_t from, std::uint32_t to)
{
    // frames < 2^32 and to < 2^31: the product fits 64 bits.
    return (frames * to + from / 2) / from;
}

namespace {

// The resampler of the last pair of rates: a bank's sounds mostly share
// theirs, and making the filter costs as much as a short sound's samples.
// Each thread keeps its own, so that sounds resample on several at once.
struct kept_resampler {
    soxr_t soxr = nullptr;
    std::uint32_t from = 0, to = 0;
    ~kept_resampler()
    {
        if (soxr)
            soxr_delete(soxr);
    }
};

soxr_t resampler_for(std::uint32_t from, std::uint32_t to, std::string& error)
{
    static thread_local kept_resampler kept;
    if (kept.soxr && kept.from == from && kept.to == to) {
        soxr_clear(kept.soxr);
        return kept.soxr;
    }
    if (kept.soxr)
        soxr_delete(kept.soxr);
    kept.soxr = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    // The high-quality recipe, its pass band widened from 0.913 to 0.95 of
    // the new Nyquist frequency (sox's own bandwidth): a brighter top of the
    // band, the stop band still beginning at the Nyquist frequency.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    quality.passband_end = 0.95;
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t e = nullptr;
    soxr_t made = soxr_create(from, to, 1, &e, &io, &quality, &runtime);
    if (!made || e) {
        error = e ? e : "cannot be made";
        if (made)
            soxr_delete(made);
        return nullptr;
    }
    kept.soxr = made;
    kept.from = from;
    kept.to = to;
    return made;
}

}  // namespace

bool resample(const std::vector<double>& in, std::uint32_t from, std::uint32_t to,
              std::vector<double>& out, std::string& error)
{
    out.assign(resampled_length(in.size(), from, to), 0.0);
    if (in.empty() || out.empty())
        return true;
    // One sound resamples at a time: libsoxr sets up its filters' shared
    // tables as it first needs them, not safely from two threads at once
    // (two sounds of a bank resampled on two cores played noise under
    // emulation).
    static std::mutex one_at_a_time;
    const std::lock_guard<std::mutex> hold(one_at_a_time);
    soxr_t soxr = resampler_for(from, to, error);
    if (!soxr)
        return false;
    // All the input, then the end of it: the filter's tail is flushed, and
    // its delay was taken out as the output began.
    std::size_t taken = 0, given = 0;
    soxr_error_t e = soxr_process(soxr, in.data(), in.size(), &taken, out.data(), out.size(), &given);
    for (std::size_t more = 1; !e && more > 0 && given < out.size(); given += more)
        e = soxr_process(soxr, nullptr, 0, nullptr, out.data() + given, out.size() - given, &more);
    if (e) {
        error = e;
        return false;
    }
    // What the resampler gives short of the length (a last fraction of a
    // frame) stays silent.
    return true;
}
