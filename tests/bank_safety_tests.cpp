// kestrel-bank against hostile names, interrupted runs, failed renames and
// odd outputs: the bank is valid C, written whole or not at all.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace {

class bank_safety : public in_temp_dir {
protected:
    run_result make_bank(const std::vector<std::string>& args, const launch& how = {})
    {
        return run_program(KESTREL_BANK_BIN, "kestrel-bank", args, how);
    }

    // Whether the folder holds a file the bank makes while it runs.
    bool temporary_left()
    {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.path().filename().string().rfind(".kestrel-", 0) == 0)
                return true;
        return false;
    }

    // Starts kestrel-bank in the folder without waiting for it (not
    // through an emulator).
    pid_t start_bank(const std::vector<std::string>& args)
    {
        std::vector<std::string> words = {"kestrel-bank"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            // A signal that dumps core leaves no core file in the folder.
            const struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(KESTREL_BANK_BIN, argv.data());
            _exit(127);
        }
        return pid;
    }

    // Waits up to five seconds for the bank's temporary files to appear.
    bool wait_for_temporary()
    {
        for (int i = 0; i < 500; ++i) {
            if (temporary_left())
                return true;
            usleep(10000);
        }
        return false;
    }
};

// Every name a folder of sounds may hold: each is refused with its line,
// or makes a bank that compiles warning-free as C99, C11 and C++17 with
// each compiler there is, and whose name strings hold the files' names
// byte for byte.
TEST_F(bank_safety, hostile_names_are_refused_or_compile)
{
    std::vector<std::string> compilers;
    for (const char* c : {"gcc", "clang"})
        if (std::system((std::string("command -v ") + c + " > /dev/null 2>&1").c_str()) == 0)
            compilers.push_back(c);
    if (compilers.empty())
        GTEST_SKIP() << "no C compiler";
    put("main.c",
        "#include <stdio.h>\n#include \"bank.h\"\n"
        "int main(void) {\n    int i;\n    for (i = 0; i < bank_count; ++i)\n"
        "        printf(\"%s\\n\", bank_sounds[i].name);\n    return 0;\n}\n");
    const std::string wave = wav16({1, -2, 300});
    const std::string none = "; no bank is written\n";
    const struct {
        std::vector<std::string> files;  // paths in the folder, folders made
        std::string err;                 // the refusal; empty: it must compile
    } cases[] = {
        {{"count.wav"}, "kestrel-bank: count.wav: the name bank_count is already the bank's own name for the "
                        "number of sounds; rename the file\n"},
        {{"sounds.wav"}, "kestrel-bank: sounds.wav: the name bank_sounds is already the bank's own name for the "
                         "table of the sounds; rename the file\n"},
        {{"expand.wav"}, "kestrel-bank: expand.wav: the name bank_expand is already the bank's own name for the "
                         "decoding table; rename the file\n"},
        {{"BANK_H.wav"}, "kestrel-bank: BANK_H.wav: the name bank_BANK_H is already the bank's own name for the "
                         "header's guard; rename the file\n"},
        {{"far.wav"}, "kestrel-bank: far.wav: the name bank_far is already the bank's own name for the "
                      "codes' far addresses; rename the file\n"},
        {{"flash_byte.wav"}, "kestrel-bank: flash_byte.wav: the name bank_flash_byte is already the bank's own "
                             "name for a read of the storage; rename the file\n"},
        {{"kick.wav", "kick_codes.wav"}, "kestrel-bank: kick_codes.wav: the name bank_kick_codes is already a "
                                         "name made from kick.wav; rename the file\n"},
        {{"+.wav"}, "kestrel-bank: +.wav: the name bank_ is not one C can take; rename the file\n"},
        {{"a.wav", "a!.wav"}, "kestrel-bank: a!.wav and a.wav both make the name bank_a; rename one of them, or give -d to name the sounds by their folders too\n"},
        {{"x*/kick.wav"}, ""},
        {{"*y/snare.wav"}, ""},
        {{"a*/ int injected(void) { return 42; } /z.wav"}, ""},
        {{"a?\?=b.wav", "c?\?/.wav", "d?\?'.wav"}, ""},  // trigraphs, written so that none is one here
        {{"k\xff\xfe.wav", "q\"uote.wav", "back\\slash.wav", "it's.wav", "tab\there.wav"}, ""},
        {{"1.wav", "9lives.wav", "__x.wav", "int.wav", "class.wav", "main.wav"}, ""},
        // Free on the whole identifier, though their ends look like the headers' names.
        {{"t.wav", "C.wav", "x_t.wav", "WIDTH.wav", "MAX.wav"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.back());
        std::vector<std::string> args = {"-q", "-o", "bank.c"};
        for (const std::string& f : c.files) {
            const std::string::size_type slash = f.rfind('/');
            if (slash != std::string::npos)
                std::filesystem::create_directories(dir + "/" + f.substr(0, slash));
            put(f, wave);
            args.push_back(f);
        }
        std::filesystem::remove(dir + "/bank.c");
        run_result r = make_bank(args);
        if (!c.err.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        std::string names;
        for (const std::string& f : c.files)
            names += f.substr(f.rfind('/') == std::string::npos ? 0 : f.rfind('/') + 1) + "\n";
        for (const std::string& cc : compilers)
            for (const char* standard : {"-std=c99", "-std=c11", "-x c++ -std=c++17"}) {
                SCOPED_TRACE(cc + " " + standard);
                const std::string cmd = "cd '" + dir + "' && " + cc + " " + standard +
                                        " -Wall -Wextra -Werror -pedantic -o player main.c bank.c 2> cc.log && "
                                        "./player > names.txt && ! nm player | grep -q injected";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << get("cc.log") << get("bank.c").substr(0, 2000);
                EXPECT_EQ(get("names.txt"), names);
            }
    }
}

// Two banks whose prefixes differ only in case can be included together;
// a prefix and a name that together make one of the headers' names are
// refused.
TEST_F(bank_safety, guards_keep_the_prefix_as_it_is)
{
    put("WIDTH.wav", wav16({1}));
    put("t.wav", wav16({1}));
    const struct {
        const char* prefix;
        const char* file;
        const char* id;
    } taken[] = {{"INT8", "WIDTH.wav", "INT8_WIDTH"}, {"uint8", "t.wav", "uint8_t"}, {"UINT16", "t.wav", ""}};
    for (const auto& t : taken) {
        run_result r = make_bank({"-q", "-n", t.prefix, "-o", "x.c", t.file});
        EXPECT_EQ(r.status, *t.id ? 1 : 0);
        EXPECT_EQ(r.err, *t.id ? "kestrel-bank: " + std::string(t.file) + ": the name " + t.id +
                                     " is not one C can take; rename the file, or give -n another prefix\n"
                               : std::string());
    }
    put("kick.wav", wav16({1}));
    ASSERT_EQ(make_bank({"-q", "-n", "Snd", "-o", "upper.c", "kick.wav"}).status, 0);
    ASSERT_EQ(make_bank({"-q", "-n", "snd", "-o", "lower.c", "kick.wav"}).status, 0);
    put("both.c", "#include \"upper.h\"\n#include \"lower.h\"\nint main(void) { return Snd_count + snd_count - 2; }\n");
    EXPECT_EQ(std::system(("cd '" + dir + "' && cc -std=c99 -Wall -Werror -o both both.c upper.c lower.c && ./both").c_str()),
              0);
}

// Every signal whose default action ends the process, sent while the
// bank waits in its first read (its temporary files made, its preview
// folder made for it), removes all of the run's files and that folder;
// the signal then ends it as it would have.
TEST_F(bank_safety, every_ending_signal_leaves_nothing_of_the_run)
{
    if (emulated())
        GTEST_SKIP() << "signals reach the emulator";
    ASSERT_EQ(mkfifo((dir + "/slow.wav").c_str(), 0600), 0);
    // A writer that never writes: the bank waits in its first read.
    const int fd = open((dir + "/slow.wav").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    put("bank.c", "an earlier bank");
    const auto names = [this] {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            all.push_back(e.path().string());
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> before = names();
    const int signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGABRT, SIGSYS,
#if defined(SIGRTMIN)
                           SIGRTMIN, SIGRTMAX,
#endif
    };
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        const pid_t pid = start_bank({"--preview", "pv", "--report", "r.html", "--asm", "-o", "bank.c", "slow.wav"});
        ASSERT_TRUE(wait_for_temporary());
        // Every file made: the bank's own four beside bank.c, the preview in pv.
        for (int i = 0; i < 500 && names().size() < before.size() + 7; ++i)
            usleep(10000);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(names(), before);
        EXPECT_EQ(get("bank.c"), "an earlier bank");
        std::filesystem::remove_all(dir + "/pv");
    }
    close(fd);
}

// The second rename failing puts the first file back: the old pair stays.
// Here the source's name becomes a folder while the bank reads its input.
TEST_F(bank_safety, a_failed_rename_leaves_the_old_pair)
{
    put("bank.c", "the old source");
    put("bank.h", "the old header");
    ASSERT_EQ(mkfifo((dir + "/late.wav").c_str(), 0600), 0);
    std::thread feeder([this] {
        const int fd = open((dir + "/late.wav").c_str(), O_WRONLY);
        // The bank is now waiting on its input, its files checked.
        std::filesystem::remove(dir + "/bank.c");
        std::filesystem::create_directories(dir + "/bank.c/full");
        const std::string wave = wav16({1, 2, 3});
        if (write(fd, wave.data(), wave.size()) != static_cast<ssize_t>(wave.size()))
            ADD_FAILURE() << "write";
        close(fd);
    });
    run_result r = make_bank({"-q", "-o", "bank.c", "late.wav"});
    feeder.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kestrel-bank: bank.c: "), std::string::npos) << r.err;
    EXPECT_EQ(get("bank.h"), "the old header");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/bank.c"));
    EXPECT_FALSE(temporary_left());

    // Runs at once on one -o leave one run's pair, never a mix.  (They are
    // started here without the emulator of a cross build.)
    if (emulated())
        return;
    std::filesystem::remove_all(dir + "/bank.c");
    put("one.wav", wav16({1}));
    put("two.wav", wav16({2, 2}));
    for (int round = 0; round < 10; ++round) {
        const pid_t a = start_bank({"-q", "-n", "kit", "-o", "kit.c", "one.wav"});
        const pid_t b = start_bank({"-q", "-n", "kit", "-o", "kit.c", "two.wav"});
        int sa = 0, sb = 0;
        waitpid(a, &sa, 0);
        waitpid(b, &sb, 0);
        EXPECT_EQ(sa, 0);
        EXPECT_EQ(sb, 0);
        const bool source_one = get("kit.c").find("kit_one_codes") != std::string::npos;
        const bool header_one = get("kit.h").find("kit_one_codes") != std::string::npos;
        EXPECT_EQ(source_one, header_one) << round;
    }
    EXPECT_FALSE(temporary_left());
}

// A dangling link is written through: its target is made.  A replaced bank
// keeps its mode and, where this user may give it, its owner.
TEST_F(bank_safety, links_modes_and_owners)
{
    put("kick.wav", wav16({1}));
    std::filesystem::create_directory(dir + "/out");
    std::filesystem::create_symlink("out/new.c", dir + "/link.c");
    ASSERT_EQ(make_bank({"-q", "-n", "kit", "-o", "link.c", "kick.wav"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.c"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/out/new.c"));
    EXPECT_NE(get("out/new.c").find("#include \"link.h\""), std::string::npos);

    put("bank.c", "old");
    ASSERT_EQ(chmod((dir + "/bank.c").c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((dir + "/bank.c").c_str(), 1234, 4321), 0);
    }
    ASSERT_EQ(make_bank({"-q", "-o", "bank.c", "kick.wav"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/bank.c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
}

// Outputs that cannot be a bank, and lines that say what is wrong.
TEST_F(bank_safety, outputs_and_lines)
{
    put("kick.wav", wav16({1}));
    const std::string none = "; no bank is written\n";
    const std::string descriptor =
        ": names a descriptor, but a bank is two files, its source and its header: name a file" + none;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string err;
    } cases[] = {
        {{"-n", "k", "-o", "/dev/stdout", "kick.wav"}, {}, 1, "kestrel-bank: /dev/stdout" + descriptor},
        {{"-n", "k", "-o", "/dev/fd/1", "kick.wav"}, {}, 1, "kestrel-bank: /dev/fd/1" + descriptor},
        {{"-n", "k", "-o", "/proc/self/fd/7", "kick.wav"}, {}, 1, "kestrel-bank: /proc/self/fd/7" + descriptor},
        {{"-n", "k", "-o", "we\"ird.c", "kick.wav"}, {}, 1,
         "kestrel-bank: we\"ird.c: its header's name we\"ird.h cannot be written in an #include line; "
         "name the bank otherwise" + none},
        {{"-o", "b.c", "kick.wav"}, {"KESTREL_CPU=bogus"}, 1,
         "kestrel-bank: KESTREL_CPU=bogus: not a processor level (portable, sse41, avx2)\n"},
        {{"-o", "b.c", "kick.wav"}, {"KESTREL_CPU=avx2\nx"}, 1,
         "kestrel-bank: KESTREL_CPU=avx2\\nx: not a processor level (portable, sse41, avx2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        launch how;
        how.env = c.env;
        run_result r = make_bank(c.args, how);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(files().size(), 1u);  // kick.wav alone

    // A name of 255 bytes, the most a folder takes: the temporary name
    // beside it is short.
    const std::string longest = std::string(253, 'k') + ".c";
    run_result r = make_bank({"-q", "-n", "k", "-o", longest, "kick.wav"});
    EXPECT_EQ(r.status, 0) << r.err;

    // A folder this user may not write in: said of the folder.
    if (geteuid() != 0) {
        std::filesystem::create_directory(dir + "/ro");
        put("ro/bank.c", "old");
        ASSERT_EQ(chmod((dir + "/ro").c_str(), 0555), 0);
        r = make_bank({"-q", "-o", "ro/bank.c", "kick.wav"});
        EXPECT_EQ(r.err, "kestrel-bank: ro/bank.c: cannot make a file in its folder ro: Permission denied" + none);
        chmod((dir + "/ro").c_str(), 0755);
    }
    if (!emulated()) {
        launch closed;
        closed.closed = {1};
        r = make_bank({"-n", "k", "-o", "/dev/stdout", "kick.wav"}, closed);
        EXPECT_EQ(r.err, "kestrel-bank: /dev/stdout: standard output (descriptor 1) was closed when "
                         "kestrel-bank started" + none);
    }
    // --help, and --version naming the program.
    for (const char* program : {KESTREL_BANK_BIN, KESTREL_EXPAND_BIN}) {
        r = run_program(program, "x", {"--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(program == std::string(KESTREL_BANK_BIN) ? "kestrel-bank" : "kestrel-expand") +
                             " (Kestrel) " KESTREL_VERSION "\nCopyright (c) 2026 the Kestrel developers\n");
        r = run_program(program, "x", {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: ", 0), 0u);
    }
}

// Standard output or standard error appended to an input: no bank is made
// and the input is kept whole (with standard error the input, not even the
// line is written); -q prints no table, so its standard output may be
// anything.  A table that cannot be written fails the run, and the bank,
// in place by then, stays.
TEST_F(bank_safety, the_table_and_the_lines_go_nowhere_else)
{
    const std::string wave = wav16({1, -1});
    const std::string into = dir + "/c.wav";
    const int append = O_WRONLY | O_APPEND;
    const struct {
        std::vector<std::string> args;
        std::string out, err;  // where standard output and standard error go, beside the pipe and the file
        int err_flags;
        std::vector<int> closed;
        int status;
        bool bank;
        std::string line;
    } cases[] = {
        {{"-o", "b.c", "c.wav"}, into, "", 0, {}, 1, false,
         "kestrel-bank: c.wav: standard output is the input c.wav: the table of the sounds would be written into it\n"},
        {{"-q", "-o", "b.c", "c.wav"}, into, "", 0, {}, 0, true, ""},
        {{"-o", "b.c", "c.wav"}, "", into, append, {}, 1, false, ""},
        {{"-Z", "-o", "b.c", "c.wav"}, "", into, append, {}, 1, false, ""},
        {{"-o", "b.c", "c.wav"}, "/dev/full", "", 0, {}, 1, true,
         "kestrel-bank: error writing standard output: No space left on device\n"},
        {{"-q", "-o", "b.c", "c.wav"}, "/dev/full", "", 0, {}, 0, true, ""},
        {{"-o", "b.c", "c.wav"}, "", "", 0, {1}, 1, true,
         "kestrel-bank: error writing standard output: Bad file descriptor\n"},
        {{"-q", "-o", "b.c", "c.wav"}, "", "", 0, {1}, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " >" + c.out + " 2>" + c.err);
        if (!c.closed.empty() && emulated())
            continue;  // the emulator's descriptors would be closed
        std::filesystem::remove(dir + "/b.c");
        std::filesystem::remove(dir + "/b.h");
        put("c.wav", wave);
        launch how;
        how.stdout_file = c.out;
        how.stdout_flags = append;
        how.stderr_file = c.err;
        how.stderr_flags = c.err_flags;
        how.closed = c.closed;
        const run_result r = make_bank(c.args, how);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(get("c.wav"), wave);
        EXPECT_EQ(std::filesystem::exists(dir + "/b.c"), c.bank);
        EXPECT_EQ(std::filesystem::exists(dir + "/b.h"), c.bank);
    }
}

// Data chunks that would play at two speeds under the one rate a sound
// records are refused; with -r each goes to the one rate.
TEST_F(bank_safety, several_data_chunks)
{
    const std::string two = riff(chunk("fmt ", fmt_body(1, 16, 2)) + chunk("data", samples16(std::vector<int>(100, 5))) +
                                 chunk("data", samples16(std::vector<int>(1000, 7))));
    const std::string rates = riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 8000)) + chunk("data", samples16(std::vector<int>(800, 5))) +
                                   chunk("fmt ", fmt_body(1, 16, 2, 1, 16000)) + chunk("data", samples16(std::vector<int>(1600, 7))));
    put("two.wav", two);
    put("rates.wav", rates);
    run_result r = make_bank({"-q", "-s", "10", "-o", "bank.c", "two.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-bank: two.wav: its data chunks play at different rates (8000 Hz averaged by 10, "
                     "8000 Hz averaged by 100) under the one rate a sound records; give -r to bring them to one; "
                     "no bank is written\n");
    r = make_bank({"-q", "-o", "bank.c", "rates.wav"});
    EXPECT_EQ(r.status, 1);
    r = make_bank({"-q", "-r", "8000", "-o", "bank.c", "rates.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(get("bank.c").find("bank_rates_codes, 1600u, 1600u, 0u, 8000u, 8000u, 1u, "), std::string::npos);
}

}  // namespace

namespace {

// Why a limit on the address space says nothing of the program's memory
// here, or nullptr where it does.
const char* no_address_limit()
{
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer reserves more address space than any limit here allows";
#endif
    if (emulated())
        return "under an emulator the limit holds the emulator, not the program";
    return nullptr;
}

// A rate field of 4 GHz costs a sound of 100 samples no more memory than
// 8 kHz does: the loudest pause's window of 20 ms (80 million samples) is
// filled as the samples come, not set aside.
TEST_F(bank_safety, a_rate_field_reserves_no_memory)
{
    if (const char* why = no_address_limit())
        GTEST_SKIP() << why;
    std::vector<int> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(i * 300 - 15000);
    put("fast.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 4000000000u)) + chunk("data", samples16(values))));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "-o", "bank.c", "fast.wav"}, {"-o", "bank.c", "fast.wav"}}) {
        launch how;
        how.address_limit = 256l << 20;
        const run_result r = make_bank(args, how);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A bank out of memory ends with the out-of-memory line, its temporary
// files and the preview folder it made removed.
TEST_F(bank_safety, out_of_memory_ends_with_a_message)
{
    if (const char* why = no_address_limit())
        GTEST_SKIP() << why;
    std::vector<int> values;
    for (int i = 0; i < 200000; ++i)
        values.push_back((i * 7919) % 20000 - 10000);
    put("long.wav", wav16(values));
    bool ran = false, ran_out = false;
    for (long mib = 4; mib <= 96; mib += 2) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        launch how;
        how.address_limit = mib << 20;
        run_result r = make_bank({"-q", "-r", "8000", "--preview", "pv", "-o", "bank.c", "long.wav"}, how);
        const bool never_ran = r.status == 127 || (r.status > 128 && r.out.empty() && r.err.empty());
        EXPECT_TRUE(r.status == 0 || r.status == 1 || never_ran) << r.status << " " << r.err;
        if (r.status == 1) {
            EXPECT_EQ(r.err, "kestrel-bank: out of memory\n");
            ran_out = true;
        }
        ran |= r.status == 0;
        EXPECT_FALSE(temporary_left());
        // The preview folder stays only with the bank it was made for.
        EXPECT_EQ(std::filesystem::exists(dir + "/pv"), r.status == 0);
        std::filesystem::remove_all(dir + "/pv");
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ran_out);
}

}  // namespace

namespace {

// With -d only the file's own extension is dropped: a folder's dots are
// characters like any other, and a file whose name begins with its only
// dot keeps it, as without -d.
TEST_F(bank_safety, folders_keep_their_dots)
{
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> names;  // each file's, after nb_
    } cases[] = {
        {{"kit.v2/kick.wav", "a/b.wav"}, {"kit_v2_kick", "a_b"}},
        {{"kit.v2/kick", "a/b.wav"}, {"kit_v2_kick", "a_b"}},
        {{"a.b/c.d/e", "f/g"}, {"a_b_c_d_e", "f_g"}},
        {{"v1.0/snare.hit.wav", "v2.0/snare.hit.wav"}, {"v1_0_snare_hit", "v2_0_snare_hit"}},
        {{"drums/.wav", "fx/x.wav"}, {"drums_wav", "fx_x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0]);
        std::vector<std::string> args = {"-q", "-d", "-o", "nb.c"};
        for (const std::string& f : c.files) {
            std::filesystem::create_directories(dir + "/" + f.substr(0, f.rfind('/')));
            put(f, wav16({1, 2}));
            args.push_back(f);
        }
        const run_result r = make_bank(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& name : c.names)
            EXPECT_NE(get("nb.h").find("nb_" + name + ","), std::string::npos) << name;
    }
}

// The default prefix begins with a letter, since every name the bank
// declares begins with it at file scope, where C reserves a leading _:
// bank_ goes before a leading digit.
TEST_F(bank_safety, a_default_prefix_begins_with_a_letter)
{
    put("kick.wav", wav16({1}));
    std::filesystem::create_directory(dir + "/out");
    const struct {
        const char* output;
        const char* prefix;
    } cases[] = {{"8bit.c", "bank_8bit"}, {"2.c", "bank_2"}, {"out/8-bit kit.c", "bank_8_bit_kit"},
                 {"_x.c", "x"}, {"my-sounds.c", "my_sounds"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const run_result r = make_bank({"-q", "-o", c.output, "kick.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string header = c.output;
        header.back() = 'h';
        header = get(header);
        for (const char* tail : {"_BANK_H", "_count", "_kick,"})
            EXPECT_NE(header.find(std::string(" ") + c.prefix + tail), std::string::npos) << tail;
    }
}

// Every clash and every failing input is named in one run, so that a
// folder is mended in one pass; -d names the sounds by the folders below
// those all the inputs share.
TEST_F(bank_safety, folders_name_what_file_names_cannot)
{
    const std::string wave = wav16({1, 2});
    const std::vector<std::string> files = {"game/archer/sounds/ack1.wav", "game/commondata/sounds/ack1.wav",
                                            "game/kit1/Cowbell-Hard.wav", "game/kit2/Cowbell-Hard.wav"};
    for (const std::string& f : files) {
        std::filesystem::create_directories(dir + "/" + f.substr(0, f.rfind('/')));
        put(f, wave);
    }
    std::vector<std::string> args = {"-q", "-o", "bank.c"};
    args.insert(args.end(), files.begin(), files.end());
    run_result r = make_bank(args);
    EXPECT_EQ(r.status, 1);
    const std::string tail = "; rename one of them, or give -d to name the sounds by their folders too\n";
    EXPECT_EQ(r.err, "kestrel-bank: " + files[1] + " and " + files[0] + " both make the name bank_ack1" + tail +
                         "kestrel-bank: " + files[3] + " and " + files[2] + " both make the name bank_Cowbell_Hard" +
                         tail);
    args.insert(args.begin(), "-d");
    r = make_bank(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"bank_archer_sounds_ack1,", "bank_commondata_sounds_ack1,", "bank_kit1_Cowbell_Hard,",
                             "bank_kit2_Cowbell_Hard,"})
        EXPECT_NE(get("bank.h").find(name), std::string::npos) << name;
    // Inputs of one folder keep their plain names.
    r = make_bank({"-q", "-d", "-o", "one.c", "game/kit1/Cowbell-Hard.wav"});
    EXPECT_NE(get("one.h").find("one_Cowbell_Hard,"), std::string::npos);

    put("good.wav", wave);
    put("alaw.wav", riff(chunk("fmt ", fmt_body(1, 8, 1, 6)) + chunk("data", "x")));
    r = make_bank({"-q", "-o", "bank2.c", "alaw.wav", "good.wav", "nope.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-bank: alaw.wav: A-law samples are not read; convert them with: sox alaw.wav -b 16 "
                     "alaw-16.wav; no bank is written\n"
                     "kestrel-bank: nope.wav: no such file; no bank is written\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank2.c"));
    EXPECT_FALSE(temporary_left());
}

}  // namespace

namespace {

// --asm: the codes in a binary file that the assembler source includes,
// under the arrays' names and sizes: a player built from it plays the
// same codes as one built from the C arrays.
TEST_F(bank_safety, the_assembler_form_holds_the_same_codes)
{
    if (std::system("command -v gcc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no gcc";
    put("a.wav", wav16({0, 1000, -1000, 32767, -32768}));
    put("empty.wav", wav16({}));
    std::filesystem::create_directories(dir + "/c*");
    put("c*/d.wav", wav16({5, 6, 7}));
    put("main.c",
        "#include <stdio.h>\n#include \"bank.h\"\n"
        "int main(void) {\n    int i;\n    unsigned long j;\n    for (i = 0; i < bank_count; ++i)\n"
        "        for (j = 0; j < bank_sounds[i].length; ++j)\n"
        "            printf(\"%d %u\\n\", i, bank_sounds[i].codes[j]);\n"
        "    printf(\"%u %u\\n\", (unsigned)sizeof bank_a_codes, (unsigned)sizeof bank_empty_codes);\n"
        "    return 0;\n}\n");
    std::string played[2];
    for (int form = 0; form < 2; ++form) {
        std::vector<std::string> args = {"-q", "-o", "bank.c", "a.wav", "empty.wav", "c*/d.wav"};
        if (form)
            args.insert(args.begin(), "--asm");
        ASSERT_EQ(make_bank(args).status, 0);
        EXPECT_EQ(std::filesystem::exists(dir + "/bank.S"), form == 1);
        const std::string cmd = "cd '" + dir + "' && gcc -std=c99 -Wall -Wextra -Werror -pedantic -o player main.c bank.c" +
                                (form ? " bank.S" : "") + " && ./player > played.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        played[form] = get("played.txt");
        std::filesystem::remove(dir + "/bank.S");
        std::filesystem::remove(dir + "/bank.bin");
    }
    EXPECT_EQ(played[1], played[0]);
    EXPECT_NE(played[0].find("\n5 1\n"), std::string::npos);  // the sizes of the C form
}

// A word for the shell, whatever bytes it holds.
std::string shell_word(const std::string& s)
{
    std::string word = "'";
    for (char c : s)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The codes the tests' model gives each sound's values, a line each, as
// the player below prints them.
std::string modelled(const std::vector<std::vector<int>>& sounds)
{
    std::string lines;
    for (const auto& values : sounds)
        for (unsigned char c : codes(values))
            lines += std::to_string(c) + "\n";
    return lines;
}

class assembled_bank : public bank_safety {
protected:
    std::vector<std::string> compilers;

    void SetUp() override
    {
        bank_safety::SetUp();
        for (const char* c : {"gcc", "clang"})
            if (std::system((std::string("command -v ") + c + " > /dev/null 2>&1").c_str()) == 0)
                compilers.push_back(c);
        put("main.c", "#include <stdio.h>\n#include \"bank.h\"\n"
                      "int main(void) {\n    int i;\n    unsigned long j;\n    for (i = 0; i < bank_count; ++i)\n"
                      "        for (j = 0; j < bank_sounds[i].length; ++j)\n"
                      "            printf(\"%u\\n\", bank_sounds[i].codes[j]);\n    return 0;\n}\n");
    }

    // What a player of the assembler bank in folder prints, built with cc
    // in that folder, as a build would.
    std::string played(const std::string& cc, const std::string& folder)
    {
        std::filesystem::remove(dir + "/" + folder + "/played.txt");
        const std::string cmd = "cd " + shell_word(dir + "/" + folder) + " && " + cc +
                                " -std=c99 -Wall -Wextra -Werror -pedantic -I. -o player " + shell_word(dir + "/main.c") +
                                " bank.c bank.S > cc.log 2>&1 && ./player > played.txt";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << get(folder + "/cc.log");
        return get(folder + "/played.txt");
    }
};

// Folders of any name a project takes hold an assembler bank: the
// assemblers read its .incbin line as the codes' file.
TEST_F(assembled_bank, in_a_folder_of_any_name)
{
    if (compilers.empty())
        GTEST_SKIP() << "no C compiler";
    const std::vector<int> kick = {0, 1000, -1000, 32767, -32768};
    for (const std::string folder : {"Proj\xc3\xa9", "Dave's kit", "tab\there", "Proj\xc3\xa9's\tkit"}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(dir + "/" + folder);
        put(folder + "/kick.wav", wav16(kick));
        const run_result r = make_bank({"-q", "--asm", "-o", folder + "/bank.c", folder + "/kick.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& cc : compilers)
            EXPECT_EQ(played(cc, folder), modelled({kick})) << cc;
    }
}

// A bank moved to another folder keeps its own codes: its .S names the
// .bin beside it, not the folder it was made in, where another bank may
// now be.
TEST_F(assembled_bank, moved_keeps_its_own_codes)
{
    if (compilers.empty())
        GTEST_SKIP() << "no C compiler";
    const std::vector<int> first = {0, 1000, -1000}, second = {32767, 5, -5, 7};
    std::filesystem::create_directories(dir + "/A");
    std::filesystem::create_directories(dir + "/B");
    put("A/kick.wav", wav16(first));
    ASSERT_EQ(make_bank({"-q", "--asm", "-o", "A/bank.c", "A/kick.wav"}).status, 0);
    for (const char* file : {"bank.c", "bank.h", "bank.S", "bank.bin"})
        std::filesystem::rename(dir + "/A/" + file, dir + "/B/" + file);
    put("A/kick.wav", wav16(second));
    ASSERT_EQ(make_bank({"-q", "--asm", "-o", "A/bank.c", "A/kick.wav"}).status, 0);
    EXPECT_EQ(get("B/bank.S").find(dir), std::string::npos) << "a path in the .S";
    for (const std::string& cc : compilers) {
        EXPECT_EQ(played(cc, "B"), modelled({first})) << cc;
        EXPECT_EQ(played(cc, "A"), modelled({second})) << cc;
    }
}

}  // namespace

namespace {

// The bank and a player through its accessors compile warning-free as
// C99, C11 and C++17 for the desk, a Cortex-M, the AVRs of 8 KiB, 32 KiB
// and 256 KiB (codes read far), the ESP8266 and a 32-bit RISC-V, with
// each compiler there is.
TEST_F(bank_safety, the_bank_compiles_for_every_target)
{
    const std::vector<std::string> targets = {"gcc",
                                              "clang",
                                              "arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -ffreestanding",
                                              "avr-gcc -mmcu=atmega328p -Os",
                                              "avr-gcc -mmcu=atmega2560 -Os",
                                              "avr-gcc -mmcu=attiny85 -Os",
                                              "xtensa-lx106-elf-gcc -DESP8266 -mlongcalls -ffreestanding -Os",
                                              "riscv64-unknown-elf-gcc -march=rv32ec -mabi=ilp32e -ffreestanding -Os"};
    put("kick.wav", wav16({0, 1000, -1000}));
    put("q\"uote?\?=.wav", wav16({5}));
    // Through the 8-bit DAC a square on its levels codes best as mu-law, a
    // quiet tone through the rounding coder: a bank of two coders.
    std::vector<int> square, quiet;
    for (int i = 0; i < 200; ++i) {
        square.push_back(i / 20 % 2 ? 12800 : -12800);
        quiet.push_back(static_cast<int>(std::lround(300 * std::sin(i * 0.35))));
    }
    put("square.wav", wav16(square));
    put("quiet.wav", wav16(quiet));
    // A player of the byte coders' accessors, as players were written
    // first, and one of the player that serves every coder.
    put("play.c", "#include \"bank.h\"\n"
                  "unsigned long play(void) {\n    struct bank_sound s;\n    unsigned long sum = 0;\n"
                  "    uint32_t i;\n    int n;\n    for (n = 0; n < bank_count; ++n) {\n"
                  "        bank_sound_at(n, &s);\n        for (i = 0; i < s.length; ++i)\n"
                  "            sum += (unsigned long)bank_level(bank_code(&s, i));\n    }\n    return sum;\n}\n");
    put("next.c", "#include \"bank.h\"\n"
                  "unsigned long play_all(void) {\n    struct bank_player p;\n    unsigned long sum = 0;\n"
                  "    int n;\n    for (n = 0; n < bank_count; ++n) {\n        bank_play(&p, n);\n"
                  "        while (p.left > 0)\n            sum += (unsigned long)bank_next(&p);\n    }\n"
                  "    return sum;\n}\n");
    int compiled = 0;
    // IMA ADPCM through each DAC, at a lower peak level too, and beside a
    // coder of a byte where --flash moves one sound to it.
    const struct {
        std::vector<std::string> options, sounds;
        const char* players;
        const char* holds;  // what the header must hold
    } forms[] = {
        {{"-b", "8"}, {"kick.wav", "q\"uote?\?=.wav"}, "play.c next.c", "bank_expand[256]"},
        {{"--levels", "1000"}, {"kick.wav", "q\"uote?\?=.wav"}, "play.c next.c", "bank_expand[256]"},
        {{}, {"kick.wav", "q\"uote?\?=.wav"}, "play.c next.c", "bank_expand[256]"},
        {{"-c", "auto", "-b", "8"}, {"square.wav", "quiet.wav"}, "next.c", "bank_expand[512]"},
        {{"-c", "auto", "--levels", "1000"}, {"square.wav", "quiet.wav"}, "next.c", "bank_expand[512]"},
        {{"-c", "ima4", "-b", "8"}, {"square.wav", "quiet.wav"}, "next.c", "bank_ima_steps[89]"},
        {{"-c", "ima4", "-b", "12", "-p", "20000"}, {"square.wav", "quiet.wav"}, "next.c", "bank_ima_steps[89]"},
        {{"-c", "ima4", "--levels", "1000"}, {"square.wav", "quiet.wav"}, "next.c", "bank_ima_steps[89]"},
        {{"-c", "ima4"}, {"square.wav", "quiet.wav"}, "next.c", "bank_ima_steps[89]"},
        {{"-c", "auto", "-b", "8", "--flash", "1000"}, {"square.wav", "quiet.wav"}, "next.c",
         "its coder: 0 mulaw, 1 ima4"},
        // A fitted bank's player restoring each sound's loudness.
        {{"-f", "--levels", "1000"}, {"square.wav", "quiet.wav"}, "-Dbank_RESTORE_LEVEL next.c",
         "#ifdef bank_RESTORE_LEVEL"},
    };
    for (const auto& form : forms) {
        std::vector<std::string> args = form.options;
        args.insert(args.end(), {"-q", "-o", "bank.c"});
        args.insert(args.end(), form.sounds.begin(), form.sounds.end());
        ASSERT_EQ(make_bank(args).status, 0);
        EXPECT_NE(get("bank.h").find(form.holds), std::string::npos) << form.holds;
        for (const std::string& cc : targets) {
            if (std::system(("command -v " + cc.substr(0, cc.find(' ')) + " > /dev/null 2>&1").c_str()) != 0)
                continue;
            for (const char* standard : {"-std=c99", "-std=c11", "-x c++ -std=c++17"}) {
                SCOPED_TRACE(cc + " " + standard + " " + (form.options.empty() ? "" : form.options[0]));
                const std::string cmd = "cd '" + dir + "' && " + cc + " " + standard +
                                        " -Wall -Wextra -Werror -pedantic -c bank.c " + form.players + " 2> cc.log";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << get("cc.log");
                ++compiled;
            }
        }
    }
    if (compiled == 0)
        GTEST_SKIP() << "no compiler";
}

// On an AVR the header includes <avr/pgmspace.h>, and with it <avr/io.h>
// and the part's registers and vectors: a prefix and a file that together
// make one of their names are refused, and names beside them build for
// the common parts with firmware that takes the vector and the reads.
TEST_F(bank_safety, names_avr_libc_takes)
{
    const struct {
        const char* prefix;
        const char* file;
        const char* id;  // empty: free
    } names[] = {
        {"SPM", "PAGESIZE.wav", "SPM_PAGESIZE"},  {"SIGNATURE", "0.wav", "SIGNATURE_0"},
        {"TIMER1", "COMPA_vect.wav", "TIMER1_COMPA_vect"}, {"memcpy", "P.wav", "memcpy_P"},
        {"pgm", "read_byte.wav", "pgm_read_byte"}, {"uint", "farptr_t.wav", "uint_farptr_t"},
        {"TIMER1", "COMPA.wav", ""}, {"TIMER1", "compa_vect.wav", ""}, {"SPM", "PAGE.wav", ""},
        {"pgm", "read.wav", ""},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.id);
        put(n.file, wav16({1, -2}));
        const run_result r = make_bank({"-q", "-n", n.prefix, "-o", "x.c", n.file});
        EXPECT_EQ(r.status, *n.id ? 1 : 0);
        EXPECT_EQ(r.err, *n.id ? "kestrel-bank: " + std::string(n.file) + ": the name " + n.id +
                                     " is not one C can take; rename the file, or give -n another prefix\n"
                               : std::string());
    }
    if (std::system("command -v avr-gcc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no avr-gcc";
    ASSERT_EQ(make_bank({"-q", "-n", "TIMER1", "-o", "bank.c", "COMPA.wav", "compa_vect.wav"}).status, 0);
    put("firmware.c", "#include <avr/interrupt.h>\n#include \"bank.h\"\n"
                      "volatile uint8_t level;\nISR(TIMER1_COMPA_vect) { level = pgm_read_byte(&TIMER1_COMPA_codes[0]); }\n"
                      "int main(void) { for (;;) (void)TIMER1_compa_vect_codes[0]; }\n");
    for (const char* part : {"atmega328p", "atmega2560", "attiny85"})
        for (const char* standard : {"-std=c99", "-x c++ -std=c++17"}) {
            SCOPED_TRACE(std::string(part) + " " + standard);
            const std::string cmd = "cd '" + dir + "' && avr-gcc -mmcu=" + part + " -Os " + standard +
                                    " -Wall -Wextra -Werror -pedantic -o firmware.elf firmware.c bank.c 2> cc.log";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << get("cc.log");
        }
}

// A folder's names take more than the 4,095 characters C guarantees a
// string literal: the bank keeps them in an array of characters, which
// compiles warning-free as C99 (-pedantic warns of a longer literal), and
// each record's name reads back as its file's.
TEST_F(bank_safety, many_long_names_compile_as_c99)
{
    std::vector<std::string> args = {"-q", "-o", "bank.c"};
    std::string expected;
    for (int k = 0; k < 40; ++k) {
        const std::string name = "sound-" + std::to_string(k) + "-" + std::string(100, 'a' + k % 26) + "-\xC3\xA9'\\.wav";
        put(name, wav16({k}));
        args.push_back(name);
        expected += name + "\n";
    }
    ASSERT_EQ(make_bank(args).status, 0);
    put("main.c", "#include <stdio.h>\n#include \"bank.h\"\nint main(void)\n{\n    int n;\n"
                  "    for (n = 0; n < bank_count; ++n)\n        printf(\"%s\\n\", bank_sounds[n].name);\n"
                  "    return 0;\n}\n");
    const std::string cmd = "cd '" + dir + "' && cc -std=c99 -Wall -Wextra -pedantic -Werror -o names main.c bank.c "
                                           "2> cc.log && ./names > names.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << get("cc.log");
    EXPECT_EQ(get("names.txt"), expected);
}

}  // namespace
