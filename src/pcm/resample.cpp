// Sample-rate conversion through libsoxr, one resampler kept for a pair of rates.
#include "pcm/resample.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include <dlfcn.h>
#include <soxr.h>

std::uint64_t resampled_length(std::uint64_t frames, std::uint32_t from, std::uint32_t to)
{
    // frames < 2^32 and to < 2^31: the product fits 64 bits.
    return (frames * to + from / 2) / from;
}

namespace {

// libsoxr keeps shared tables of its transforms, which it sets up on
// first use without a lock (two sounds of a bank resampled on two cores
// played noise under emulation), and grows later under locks of its own
// where it has them: so the first resampler runs alone, through enough
// values to use them all, a resampler is made alone (its filter
// designed) unless libsoxr guards its tables, and the resamplers run side
// by side.  A call that must be alone waits at the
// gate, and keeps new ones from passing until it is done, so that it is
// not kept waiting while others come and go.
struct soxr_lock {
    std::mutex gate;
    std::shared_mutex calls;
};

soxr_lock& soxr_calls()
{
    static soxr_lock l;
    return l;
}

struct alone {
    alone()
    {
        const std::lock_guard<std::mutex> g(soxr_calls().gate);
        soxr_calls().calls.lock();
    }
    ~alone() { soxr_calls().calls.unlock(); }
};

struct side_by_side {
    side_by_side()
    {
        const std::lock_guard<std::mutex> g(soxr_calls().gate);
        soxr_calls().calls.lock_shared();
    }
    ~side_by_side() { soxr_calls().calls.unlock_shared(); }
};

// Whether libsoxr guards its tables once they are set up: built with
// OpenMP (as Debian's is), it takes OpenMP's locks about them, and a
// resampler may then be made while others run.
bool guards_itself()
{
    static const bool guarded = dlsym(RTLD_DEFAULT, "omp_set_lock") != nullptr;
    return guarded;
}


// The resampler of the last pair of rates: a bank's sounds mostly share
// theirs, and making the filter costs as much as a short sound's samples.
// Each thread keeps its own, so that sounds resample on several at once.
struct kept_resampler {
    soxr_t soxr = nullptr;
    std::uint32_t from = 0, to = 0;
    ~kept_resampler()
    {
        if (soxr) {
            const alone hold;
            soxr_delete(soxr);
        }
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

namespace {

// The values waiting that the values taken may give: no more than the
// sound's length so far, so that its end gives exactly its length.
void give(resampling& r)
{
    const std::uint64_t most = resampled_length(r.taken, r.from, r.to);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.waiting.size(), most - r.given));
    r.out.assign(r.waiting.begin(), r.waiting.begin() + static_cast<std::ptrdiff_t>(n));
    r.waiting.erase(r.waiting.begin(), r.waiting.begin() + static_cast<std::ptrdiff_t>(n));
    r.given += n;
}

// Runs the filter on n values (none: its tail flushed) into waiting, a
// room of values at a time; more: how many its last call gave.
bool run(resampling& r, const double* in, std::size_t n, std::size_t& more, std::string& error)
{
    // The thread's, made once: one resampler runs on a thread at a time.
    constexpr std::size_t room = std::size_t{1} << 16;
    static thread_local std::vector<double> given(room);
    const bool flushing = n == 0;
    for (;;) {
        std::size_t taken = 0;
        more = 0;
        soxr_error_t e = nullptr;
        {
            const side_by_side hold;
            e = soxr_process(r.filter, flushing ? nullptr : in, n, flushing ? nullptr : &taken, given.data(), room,
                             &more);
        }
        if (e) {
            error = e;
            return false;
        }
        r.waiting.insert(r.waiting.end(), given.begin(), given.begin() + static_cast<std::ptrdiff_t>(more));
        in += taken;
        n -= taken;
        // Its values all taken, and what they give out of it.
        if (flushing || (n == 0 && more < room) || (taken == 0 && more == 0))
            return true;
    }
}

}  // namespace

bool begin_resampling(resampling& r, std::uint32_t from, std::uint32_t to, std::string& error)
{
    r = resampling();
    r.from = from;
    r.to = to;
    // The first resampler alone, run through enough values to set up
    // every table it shares.
    static std::atomic<bool> run_once{false};
    if (!run_once.load(std::memory_order_acquire)) {
        const alone hold;
        r.filter = resampler_for(from, to, error);
        if (r.filter && !run_once.load(std::memory_order_relaxed)) {
            std::vector<double> values(std::size_t{1} << 16), out(std::size_t{1} << 17);
            std::size_t taken = 0, given = 0;
            soxr_process(r.filter, values.data(), values.size(), &taken, out.data(), out.size(), &given);
            soxr_process(r.filter, nullptr, 0, nullptr, out.data(), out.size(), &given);
            soxr_clear(r.filter);
            run_once.store(true, std::memory_order_release);
        }
        return r.filter != nullptr;
    }
    if (guards_itself()) {
        const side_by_side hold;
        r.filter = resampler_for(from, to, error);
    } else {
        const alone hold;
        r.filter = resampler_for(from, to, error);
    }
    return r.filter != nullptr;
}

bool resample_block(resampling& r, const double* in, std::size_t n, std::string& error)
{
    r.taken += n;
    std::size_t more = 0;
    if (n > 0 && !run(r, in, n, more, error))
        return false;
    give(r);
    return true;
}

bool end_resampling(resampling& r, std::string& error)
{
    // The end of it: the filter's tail is flushed, and its delay was taken
    // out as the output began.
    const std::uint64_t length = resampled_length(r.taken, r.from, r.to);
    for (std::size_t more = 1; r.taken > 0 && more > 0 && r.given + r.waiting.size() < length;)
        if (!run(r, nullptr, 0, more, error))
            return false;
    give(r);
    // What the resampler gives short of the length (a last fraction of a
    // frame) stays silent.
    r.out.resize(static_cast<std::size_t>(length - (r.given - r.out.size())), 0.0);
    r.given = length;
    return true;
}
