// kestrel-bank on several threads: every file, line and status the same
// for any -j, and the bank's files left alone where their bytes are.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "bank/report.h"
#include "support.h"

namespace {

class bank_jobs : public in_temp_dir {
protected:
    run_result make_bank(const std::vector<std::string>& args)
    {
        return run_program(KESTREL_BANK_BIN, "kestrel-bank", args);
    }

    // What a run leaves: its status, its two streams and every file.
    struct outcome {
        int status;
        std::string out, err;
        std::map<std::string, std::string> files;
    };

    // Runs the bank with -j jobs in a folder of its own filled with the
    // inputs, so that each run starts from the same files.
    outcome run_with(const std::string& jobs, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& inputs)
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const auto& [name, bytes] : inputs) {
            std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
            put(name, bytes);
        }
        std::vector<std::string> with = {"-j", jobs};
        with.insert(with.end(), args.begin(), args.end());
        const run_result r = make_bank(with);
        return {r.status, r.out, r.err, files()};
    }

    // Every file of the folder and its time of last change.
    std::map<std::string, struct timespec> times()
    {
        std::map<std::string, struct timespec> t;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            struct stat st;
            if (e.is_regular_file() && stat(e.path().c_str(), &st) == 0)
                t[e.path().string().substr(dir.size() + 1)] = st.st_mtim;
        }
        return t;
    }
};

std::vector<int> tone(double freq, std::uint32_t rate, double amp, double seconds)
{
    std::vector<int> v;
    for (int i = 0; i < static_cast<int>(rate * seconds); ++i)
        v.push_back(static_cast<int>(std::lround(amp * std::sin(2 * M_PI * freq * i / rate))));
    return v;
}

std::string wave_at(std::uint32_t rate, const std::vector<int>& values)
{
    return riff(chunk("fmt ", fmt_body(1, 16, 2, 1, rate)) + chunk("data", samples16(values)));
}

std::string float_samples(const std::vector<int>& values)
{
    std::string s;
    for (int v : values) {
        const float f = static_cast<float>(v) / 32768;
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        s += le32(b);
    }
    return s;
}

// Sounds of every kind, among them ones that warn and ones that fail, in
// a bank made on 1, 2, 3 and 8 threads: every run leaves the same files,
// prints the same lines in the same order and ends with the same status.
TEST_F(bank_jobs, any_number_of_threads_makes_the_same_bank)
{
    std::map<std::string, std::string> inputs;
    for (int k = 0; k < 14; ++k) {
        const std::string name = "s" + std::to_string(10 + k) + ".wav";
        const std::uint32_t rate = k % 3 == 0 ? 8000 : k % 3 == 1 ? 22050 : 44100;
        const std::vector<int> v = tone(200 + 90 * k, rate, 1000 + 2300 * k, 0.05 + 0.01 * k);
        inputs[name] = k % 4 == 3 ? riff(chunk("fmt ", fmt_body(1, 32, 4, 3, rate)) + chunk("data", float_samples(v)))
                                  : wave_at(rate, v);
    }
    inputs["z0.wav"] = wave_at(8000, {});
    inputs["z1.wav"] = riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 0)) + chunk("data", samples16({1, 2})));
    inputs["z2.wav"] = "not a WAVE file";
    std::vector<std::string> all;
    for (const auto& [name, bytes] : inputs)
        all.push_back(name);
    std::vector<std::string> good(all.begin(), all.end() - 2);
    auto with = [](std::vector<std::string> options, const std::vector<std::string>& files) {
        options.insert(options.end(), files.begin(), files.end());
        return options;
    };
    const std::vector<std::vector<std::string>> commands = {
        with({"-r", "16000", "--report", "r.html", "--preview", "pv", "-o", "bank.c"}, good),
        with({"-c", "auto", "-f", "-b", "8", "--report", "r.html", "-o", "bank.c"}, good),
        with({"-a", "-r", "11025", "--preview", "pv", "-o", "bank.c"}, good),
        // Failures: each one said, in the order of the command line.
        with({"-r", "8000", "--report", "r.html", "-o", "bank.c", "nope.wav"}, all),
        with({"-o", "bank.c"}, all),
        // -c auto with a budget reads the sounds twice.
        with({"-c", "auto", "-b", "8", "--flash", "30000", "--report", "r.html", "-o", "bank.c"}, good),
        with({"-c", "auto", "-b", "8", "--flash", "2000", "-o", "bank.c"}, good),
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1] + " " + args[2] + " " + args[3]);
        const outcome one = run_with("1", args, inputs);
        EXPECT_FALSE(one.out.empty() && one.err.empty());
        if (args[5] == "30000") {
            EXPECT_NE(one.out.find(" ima4 "), std::string::npos) << one.out << one.err;
        }
        for (const char* jobs : {"2", "3", "8"}) {
            SCOPED_TRACE(jobs);
            const outcome more = run_with(jobs, args, inputs);
            EXPECT_EQ(more.status, one.status);
            EXPECT_EQ(more.out, one.out);
            EXPECT_EQ(more.err, one.err);
            EXPECT_EQ(more.files.size(), one.files.size());
            EXPECT_TRUE(more.files == one.files);
        }
    }
}

// The report's command line leaves -j out, in any of its forms, and a bad
// -j is a usage error.
TEST_F(bank_jobs, the_report_leaves_j_out)
{
    const std::map<std::string, std::string> inputs = {{"a.wav", wave_at(8000, tone(440, 8000, 9000, 0.1))}};
    const outcome plain = run_with("1", {"-q", "--report", "r.html", "-o", "bank.c", "a.wav"}, inputs);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string page = plain.files.at("r.html");
    // run_with puts "-j 1" first; these give it otherwise.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-qj3", "--report", "r.html", "-o", "bank.c", "a.wav"},
          {"-j4", "-q", "--report", "r.html", "-o", "bank.c", "a.wav"},
          {"-qj", "2", "--report", "r.html", "-j", "5", "-o", "bank.c", "a.wav"}}) {
        SCOPED_TRACE(args[0]);
        const outcome o = run_with("6", args, inputs);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.files.at("r.html"), page);
    }
    for (const char* bad : {"0", "-1", "x", "4097", ""}) {
        const run_result r = make_bank({"-j", bad, "-o", "bank.c", "a.wav"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(std::string("kestrel-bank: bad number of threads (1 to 4096): ") + bad + "\n", 0), 0u)
            << r.err;
    }
}

// A run that gives a file the bytes it has leaves it as it is, its time
// too: a second identical run changes no file, and a changed sound
// rewrites the source, its preview and the report but not the header.
TEST_F(bank_jobs, files_whose_bytes_are_the_same_are_left_alone)
{
    put("a.wav", wave_at(8000, tone(440, 8000, 9000, 0.1)));
    put("b.wav", wave_at(8000, tone(660, 8000, 9000, 0.1)));
    const std::vector<std::string> args = {"-q", "--report", "r.html", "--preview", "pv", "-o", "bank.c", "a.wav",
                                           "b.wav"};
    ASSERT_EQ(make_bank(args).status, 0);
    // Every file of the run put back to a time long past.
    auto age = [&] {
        for (const auto& [name, at] : times()) {
            const struct timespec past[2] = {{946684800, 0}, {946684800, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + name).c_str(), past, 0), 0);
        }
    };
    age();
    const std::map<std::string, std::string> before = files();
    const std::size_t count = times().size();
    EXPECT_EQ(count, 7u);
    const run_result again = make_bank(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(files() == before);
    for (const auto& [name, at] : times())
        EXPECT_EQ(at.tv_sec, 946684800) << name;

    // A page of the same size with one byte of a sound's section changed
    // is written again; the rest stays.
    std::string page = before.at("r.html");
    const std::size_t at = page.find("<section id=\"bank_b\"") + 40;
    page[at] = page[at] == 'x' ? 'y' : 'x';
    put("r.html", page);
    age();
    ASSERT_EQ(make_bank(args).status, 0);
    EXPECT_TRUE(files() == before);
    for (const auto& [name, at] : times())
        EXPECT_EQ(at.tv_sec != 946684800, name == "r.html") << name;

    age();
    put("b.wav", wave_at(8000, tone(770, 8000, 9000, 0.1)));
    ASSERT_EQ(make_bank(args).status, 0);
    const std::map<std::string, struct timespec> after = times();
    EXPECT_EQ(after.size(), count);
    for (const char* changed : {"bank.c", "r.html", "pv/bank_b.wav", "b.wav"})
        EXPECT_NE(after.at(changed).tv_sec, 946684800) << changed;
    for (const char* same : {"bank.h", "pv/bank_a.wav", "a.wav"})
        EXPECT_EQ(after.at(same).tv_sec, 946684800) << same;
    EXPECT_EQ(files().at("bank.h"), before.at("bank.h"));
    EXPECT_NE(files().at("bank.c"), before.at("bank.c"));
}

}  // namespace

namespace {

std::string printed(double v)
{
    char s[512];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

// The page's numbers are printf's "%.1f" of every value its pictures hold:
// the heights of every 16-bit value, the columns of every length, the
// curve's levels, ties between two tenths, and any other double.
TEST(report_numbers, tenths_are_printfs)
{
    std::vector<double> values = {0.0, -0.0, 0.05, 0.15, 0.25, 0.35, 0.45, 0.75, 2.5, 1e13, 99999999999999.9,
                                  1e14, 1e300, -1.25, -0.04, std::nan(""), HUGE_VAL, -HUGE_VAL, 5e-324};
    for (int v = -32768; v <= 32768; ++v)
        values.push_back(50.0 - v * 48.0 / 32768);
    for (int n = 2; n <= 600; ++n)
        for (int i = 0; i < n; ++i)
            values.push_back(static_cast<double>(i) * (599.0 / (n - 1)));
    for (int span : {1, 2, 3, 255, 1023, 4095, 32767, 65535})
        for (int d = 0; d <= span; d += 1 + span / 512)
            values.push_back(98 - static_cast<double>(d) * 96 / span);
    for (int k = 0; k < 4000; ++k)
        values.push_back(k / 4.0);
    std::uint64_t x = 88172645463325252ull;
    for (int k = 0; k < 200000; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v;
        const std::uint64_t bits = (x & 0x000FFFFFFFFFFFFFull) | ((0x3F0ull + x % 80) << 52);
        std::memcpy(&v, &bits, 8);
        values.push_back(v);
    }
    for (double v : values) {
        std::string s = "x";
        append_tenths(s, v);
        ASSERT_EQ(s, "x" + printed(v)) << v;
    }
}

}  // namespace
