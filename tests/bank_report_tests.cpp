// kestrel-bank --report and --preview: the previews are kestrel-expand's
// samples of kestrel's codes, the page holds every figure of the table,
// draws the points it says and fetches nothing, and a failed bank leaves
// neither.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

class bank_report : public in_temp_dir {
protected:
    run_result make_bank(const std::vector<std::string>& args)
    {
        return run_program(KESTREL_BANK_BIN, "kestrel-bank", args);
    }
};

std::string from_base64(const std::string& s)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t v = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=')
            break;
        v = v << 6 | static_cast<std::uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(v >> bits & 0xFF);
        }
    }
    return bytes;
}

// The WAVE files in the page's players, in order.
std::vector<std::string> players(const std::string& page)
{
    std::vector<std::string> waves;
    const std::string mark = "src=\"data:audio/wav;base64,";
    for (auto at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
        const auto start = at + mark.size();
        waves.push_back(from_base64(page.substr(start, page.find('"', start) - start)));
    }
    return waves;
}

std::string float_wave(const std::vector<double>& values, std::uint32_t rate)
{
    std::string data;
    for (double v : values) {
        const float f = static_cast<float>(v);
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        data += le32(b);
    }
    return riff(chunk("fmt ", fmt_body(1, 32, 4, 3, rate)) + chunk("data", data));
}

std::vector<int> tone(int n, double amplitude, double step)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int>(std::lround(amplitude * std::sin(i * step))));
    return v;
}

// Each preview is what kestrel-expand writes with the same -b or --levels
// from kestrel's codes of the file, and the page's second player of each
// sound holds the same bytes.
TEST_F(bank_report, previews_are_what_kestrel_expand_plays)
{
    put("a.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 11025)) + chunk("data", samples16(tone(900, 20000, 0.3)))));
    put("b.wav", wav16(tone(300, 3000, 0.05), 2));
    // The bank's options, kestrel's for the same codes, kestrel-expand's
    // for the same table.
    const struct {
        std::vector<std::string> bank, kestrel, expand;
    } tables[] = {{{}, {}, {}},
                  {{"-b", "8"}, {}, {"-b", "8"}},
                  {{"-b", "4", "-l"}, {"-l"}, {"-l", "-b", "4"}},
                  {{"-b", "12", "-p", "9000"}, {"-p", "9000"}, {"-p", "9000", "-b", "12"}},
                  {{"--levels", "200"}, {}, {"--levels", "200"}},
                  {{"--levels", "1000", "-i"}, {"-i"}, {"--levels", "1000"}}};
    for (const auto& t : tables) {
        std::vector<std::string> args = t.bank;
        SCOPED_TRACE(args.empty() ? "signed" : args[0] + " " + args[1]);
        args.insert(args.end(), {"-q", "--preview", "pv", "--report", "r.html", "-o", "bank.c", "a.wav", "b.wav"});
        const run_result r = make_bank(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> waves = players(get("r.html"));
        ASSERT_EQ(waves.size(), 4u);
        const std::vector<std::pair<std::string, std::string>> sounds = {{"a", "11025"}, {"b", "8000"}};
        for (std::size_t k = 0; k < sounds.size(); ++k) {
            const auto& [name, rate] = sounds[k];
            std::vector<std::string> coded = t.kestrel, expanded = t.expand;
            coded.insert(coded.end(), {"-o", name + ".bin", name + ".wav"});
            expanded.insert(expanded.end(), {"-r", rate, "-f", name + ".bin"});
            ASSERT_EQ(run(coded).status, 0);
            ASSERT_EQ(expand(expanded).status, 0);
            EXPECT_EQ(get("pv/bank_" + name + ".wav"), get(name + ".bin.wav")) << name;
            EXPECT_EQ(waves[2 * k + 1], get(name + ".bin.wav")) << name;
        }
    }
}

// The page: every figure of the standard-output table, the flash and the
// budget; a picture per sound drawing the points it says (one a sample
// for a short sound, a band of 600 columns for a long one), the clipped
// samples marked; the sound before coding at the bank's rate; names as
// text; nothing to fetch and no script.
TEST_F(bank_report, a_page_of_every_figure)
{
    put("short.wav", wav16(tone(400, 12000, 0.2)));
    std::vector<double> loud;
    for (int i = 0; i < 44100 / 4; ++i)
        loud.push_back(1.4 * std::sin(i * 0.05));
    put("loud.wav", float_wave(loud, 44100));
    put("<b>&\"'\x01.wav", wav16(tone(50, 100, 1)));
    const run_result r =
        make_bank({"-r", "8000", "-b", "8", "--flash", "100000", "--report", "r.html", "-o", "kit.c", "short.wav",
                   "loud.wav", "<b>&\"'\x01.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = get("r.html");

    // Each row of the table on standard output, figure by figure.
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    int rows = 0;
    while (std::getline(lines, line) && line.rfind("kit_", 0) == 0) {
        std::istringstream f(line);
        std::string name, file, coder, in, arrow, out, bytes, seconds, peak, headroom, clipped, snr, pause, mark, word;
        f >> name >> file >> coder >> in >> arrow >> out >> bytes >> seconds >> peak >> headroom >> clipped >> snr >>
            pause;
        while (f >> word)
            mark += (mark.empty() ? "" : " ") + word;
        const std::string shown = name == "kit_b" ? "&lt;b&gt;&amp;&quot;&#39;\\x01.wav" : file;
        // Its colour beside it, as in the flash bar.
        const std::string colour = "hsl(" + std::to_string(rows * 47) + ",55%,60%)";
        EXPECT_NE(page.find("background:" + colour + "\" title=\"" + name + ": "), std::string::npos) << name;
        const std::string row = "<tr><td><span class=\"swatch\" style=\"background:" + colour +
                                "\"></span><a href=\"#" + name + "\">" + name + "</a></td><td>" + shown + "</td><td>" +
                                coder + "</td><td>" + in + " &rarr; " + out + "</td><td>" + bytes + "</td><td>" +
                                seconds + "</td><td>" + peak + "</td><td>" + headroom + "</td><td>" + clipped +
                                "</td><td>" + snr + "</td><td>" + pause + "</td><td>" + mark + "</td></tr>";
        EXPECT_NE(page.find(row), std::string::npos) << row;
        if (name == "kit_loud") {
            EXPECT_NE(clipped, "0");
        }
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_NE(page.find("of a budget of 100000"), std::string::npos);
    EXPECT_NE(page.find(" of codes, "), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    for (const char* attribute : {"src=\"", "href=\""})
        for (auto at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
            const std::string value = page.substr(at + std::strlen(attribute), 5);
            EXPECT_TRUE(value == "data:" || value[0] == '#') << value;
        }

    // Every picture draws as many points as it says: the 400 samples of
    // short.wav twice and their error, the long sound's 600 columns as two
    // bands and its error's band, the decoding table's 256.
    std::vector<long> said;
    for (auto at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) {
        const std::string picture = page.substr(at, page.find("</svg>", at) - at);
        const auto n = picture.find("data-points=\"") + 13;
        said.push_back(std::stol(picture.substr(n)));
        long drawn = 0;
        for (auto p = picture.find(" points=\""); p != std::string::npos; p = picture.find(" points=\"", p + 1)) {
            std::istringstream pairs(picture.substr(p + 9, picture.find('"', p + 9) - p - 9));
            std::string xy;
            while (pairs >> xy)
                ++drawn;
        }
        EXPECT_EQ(drawn, said.back());
    }
    EXPECT_EQ(said, (std::vector<long>{256, 800, 400, 2400, 1200, 2 * 50, 50}));
    // The marks and the hint, as on standard output.
    EXPECT_NE(page.find("<h2>kit_loud <span class=\"mark\">clipped</span></h2>"), std::string::npos);
    EXPECT_NE(page.find("<li>kit_loud clips "), std::string::npos);
    const auto loud_at = page.find("<section id=\"kit_loud\">"), loud_end = page.find("</section>", loud_at);
    EXPECT_NE(page.substr(loud_at, loud_end - loud_at).find("class=\"clip\""), std::string::npos);
    EXPECT_EQ(page.substr(0, loud_at).find("class=\"clip\""), std::string::npos);

    // The sound before coding: 16-bit at the bank's rate, as long as its codes.
    const std::vector<std::string> waves = players(page);
    ASSERT_EQ(waves.size(), 6u);
    EXPECT_EQ(waves[0].substr(0, 44), wave16_header(8000, 800));
    EXPECT_EQ(waves[2].substr(22, 14), le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16));
    EXPECT_EQ(waves[3].substr(22, 14), le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8));
    EXPECT_EQ(waves[3].size(), 44u + 2000);
}

// A sound at a rate a browser's audio element does not play: at 1000 Hz
// the page's players hold each sample three times at 3000 Hz, the same
// samples, pitch and length, and say so beside them; the preview stays
// at the bank's rate.  Above 768000 Hz the page has no player and says why.
TEST_F(bank_report, players_of_a_rate_browsers_do_not_play)
{
    const std::vector<int> values = {0, 1000, -1000, 16384, -32768, 32767, 7, -7};
    put("slow.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 1000)) + chunk("data", samples16(values))));
    const run_result r = make_bank({"-q", "-r", "1000", "--preview", "pv", "--report", "r.html", "-o", "kit.c",
                                    "slow.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What the chip plays, from kestrel's codes through kestrel-expand.
    ASSERT_EQ(run({"-o", "slow.bin", "slow.wav"}).status, 0);
    ASSERT_EQ(expand({"-r", "1000", "-f", "slow.bin"}).status, 0);
    const std::string chip = get("slow.bin.wav");
    ASSERT_EQ(chip.size(), 44u + 2 * values.size());
    EXPECT_EQ(get("pv/kit_slow.wav"), chip);

    std::vector<int> thrice;
    std::string chip_thrice;
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            thrice.push_back(values[i]);
            chip_thrice += chip.substr(44 + 2 * i, 2);
        }
    const std::string page = get("r.html");
    const std::vector<std::string> waves = players(page);
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0], wave16_header(3000, 2 * 24) + samples16(thrice));
    EXPECT_EQ(waves[1], wave16_header(3000, 2 * 24) + chip_thrice);
    EXPECT_NE(page.find("<p class=\"note\">played at 3000 Hz, each sample repeated 3 times: the bank plays it at "
                        "1000 Hz, below the 3000 Hz a browser plays</p>"),
              std::string::npos);
    // The length the players say is the sound's: 8 samples at 1000 Hz.
    EXPECT_NE(page.find("data-samples=\"8\" data-rate=\"1000\""), std::string::npos);

    // 2999 Hz takes two of each, at 5998 Hz.
    put("odd.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 2999)) + chunk("data", samples16({5, -5}))));
    ASSERT_EQ(make_bank({"-q", "--report", "r.html", "-o", "kit.c", "odd.wav"}).status, 0);
    EXPECT_EQ(players(get("r.html"))[0], wave16_header(5998, 8) + samples16({5, 5, -5, -5}));
    EXPECT_NE(get("r.html").find("played at 5998 Hz, each sample repeated 2 times"), std::string::npos);

    // 3000 Hz and 768000 Hz are played as they are, with nothing said.
    for (std::uint32_t rate : {3000u, 768000u}) {
        put("edge.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, rate)) + chunk("data", samples16({5, -5}))));
        ASSERT_EQ(make_bank({"-q", "--report", "r.html", "-o", "kit.c", "edge.wav"}).status, 0);
        EXPECT_EQ(players(get("r.html"))[0], wave16_header(rate, 4) + samples16({5, -5})) << rate;
        EXPECT_EQ(get("r.html").find("played at"), std::string::npos) << rate;
    }

    put("fast.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 768001)) + chunk("data", samples16({5, -5}))));
    ASSERT_EQ(make_bank({"-q", "--preview", "pv", "--report", "r.html", "-o", "kit.c", "fast.wav"}).status, 0);
    EXPECT_TRUE(players(get("r.html")).empty());
    EXPECT_NE(get("r.html").find("<p class=\"note\">no player: the bank plays it at 768001 Hz, above the 768000 Hz "
                                 "a browser plays; --preview writes it at its rate for a player of your own</p>"),
              std::string::npos);
    EXPECT_EQ(get("pv/kit_fast.wav").substr(24, 4), le32(768001));
}

// A long sound's players hold its first part, so that the page stays a
// bounded size per sound (2^21 samples with the repeats), and say so; the
// preview holds it whole.  At 1 Hz each sample is played 3000 times, so
// 700 samples are one more than the players hold.
TEST_F(bank_report, a_long_sound_is_heard_in_part)
{
    std::vector<int> values(700);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int>(i) * 40 - 14000;
    put("long.wav", riff(chunk("fmt ", fmt_body(1, 16, 2, 1, 1)) + chunk("data", samples16(values))));
    const run_result r = make_bank({"-q", "--preview", "pv", "--report", "r.html", "-o", "kit.c", "long.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("pv/kit_long.wav").size(), 44u + 2 * 700);
    const std::string page = get("r.html");
    const std::vector<std::string> waves = players(page);
    ASSERT_EQ(waves.size(), 2u);
    std::vector<int> heard;
    for (std::size_t i = 0; i < 699; ++i)
        heard.insert(heard.end(), 3000, values[i]);
    EXPECT_EQ(waves[0], wave16_header(3000, 2 * 699 * 3000) + samples16(heard));
    EXPECT_EQ(waves[1].size(), 44u + 2 * 699 * 3000);
    EXPECT_NE(page.find("data-samples=\"699\" data-rate=\"1\""), std::string::npos);
    EXPECT_NE(page.find("<p class=\"note\">the players hold its first 699.000 s of 700.000 s, to keep the page "
                        "small; --preview writes it whole</p>"),
              std::string::npos);
}

// A sound of more samples than are kept in memory (they wait in a file
// until its preview and section are made): its preview is still
// kestrel-expand's samples of its codes, the players hold it as it was
// before coding and as played, and its picture marks the clipped samples'
// columns.  Inverted, the float -1.0 is heard at 32767, as the chip plays.
TEST_F(bank_report, a_long_sound_kept_in_a_file)
{
    const std::size_t n = 1200000;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.6 * std::sin(static_cast<double>(i) * 0.01);
    v[100] = 1.5;
    v[700000] = -1.0;
    v[1100000] = -1.25;
    put("long.wav", float_wave(v, 8000));
    const run_result r = make_bank({"-q", "-i", "--asm", "--preview", "pv", "--report", "r.html", "-o", "kit.c",
                                    "long.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(expand({"-r", "8000", "-f", "kit.bin"}).status, 0);
    const std::string preview = get("pv/kit_long.wav");
    EXPECT_EQ(preview, get("kit.bin.wav"));
    const std::string page = get("r.html");
    const std::vector<std::string> waves = players(page);
    ASSERT_EQ(waves.size(), 2u);
    std::vector<int> before(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x =
            std::max(-32768.0, std::min(32767.0, std::round(static_cast<double>(static_cast<float>(v[i])) * 32768)));
        before[i] = static_cast<int>(std::min(-x, 32767.0));
    }
    EXPECT_EQ(before[700000], 32767);
    EXPECT_TRUE(waves[0] == wave16_header(8000, 2 * n) + samples16(before));
    EXPECT_TRUE(waves[1] == preview);
    std::size_t clips = 0;
    const std::string clip = "<line class=\"clip\"";
    for (auto at = page.find(clip); at != std::string::npos; at = page.find(clip, at + 1))
        ++clips;
    EXPECT_EQ(clips, 2u);
    EXPECT_NE(page.find("<line class=\"clip\" x1=\"0.0\" x2=\"0.0\""), std::string::npos);
    EXPECT_NE(page.find("<line class=\"clip\" x1=\"550.0\" x2=\"550.0\""), std::string::npos);
}

// Each picture is drawn at its sound's own range and says it, the coding
// error below at its own; captions give seconds; with -f the sound before
// coding is heard at full scale, as the chip plays the codes, and the
// page says so.
TEST_F(bank_report, pictures_at_each_sounds_scale)
{
    put("quiet.wav", wav16(tone(1600, 330, 0.2)));
    ASSERT_EQ(make_bank({"-q", "-b", "8", "--report", "r.html", "-o", "kit.c", "quiet.wav"}).status, 0);
    std::string page = get("r.html");
    EXPECT_NE(page.find("<p class=\"note\">the sound, top to bottom &plusmn;330 (-39.9 dBFS); below, the coding "
                        "error, top to bottom &plusmn;"),
              std::string::npos);
    EXPECT_NE(page.find("<figcaption>before coding, 0.200 s</figcaption>"), std::string::npos);
    EXPECT_NE(page.find("quiet.wav: 0.200 s, 1600 samples at 8000 Hz"), std::string::npos);
    // At its level before coding without -f.
    std::string before = players(page)[0];
    long most = 0;
    for (std::size_t i = 44; i + 1 < before.size(); i += 2)
        most = std::max<long>(most, std::labs(static_cast<std::int16_t>(static_cast<unsigned char>(before[i]) |
                                                                          static_cast<unsigned char>(before[i + 1]) << 8)));
    EXPECT_EQ(most, 330);
    ASSERT_EQ(make_bank({"-q", "-f", "-b", "8", "--report", "r.html", "-o", "kit.c", "quiet.wav"}).status, 0);
    page = get("r.html");
    before = players(page)[0];
    most = 0;
    for (std::size_t i = 44; i + 1 < before.size(); i += 2)
        most = std::max<long>(most, std::labs(static_cast<std::int16_t>(static_cast<unsigned char>(before[i]) |
                                                                          static_cast<unsigned char>(before[i + 1]) << 8)));
    EXPECT_GE(most, 32767);
    EXPECT_NE(page.find("both at full scale, as the chip plays the codes of -f (kit_RESTORE_LEVEL plays each sound "
                        "at its own loudness)"),
              std::string::npos);
}

// The table says where the report and the previews went.
TEST_F(bank_report, the_table_says_where_the_files_went)
{
    put("kick.wav", wav16({1, -1, 2}));
    const run_result r = make_bank({"--report", "r.html", "--preview", "pv", "-o", "kit.c", "kick.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tail = "the report: r.html\nthe previews: pv/, a WAVE file for each sound\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

// The previews are written one at a time: a bank of more sounds than the
// run may hold files open (RLIMIT_NOFILE) writes every one.
TEST_F(bank_report, previews_of_more_sounds_than_open_files)
{
    std::vector<std::string> args = {"-q", "--preview", "pv", "--report", "r.html", "-o", "kit.c"};
    for (int k = 0; k < 80; ++k) {
        put("s" + std::to_string(k) + ".wav", wav16({k, -k}));
        args.push_back("s" + std::to_string(k) + ".wav");
    }
    launch few;
    few.open_files = 40;
    const run_result r = run_program(KESTREL_BANK_BIN, "kestrel-bank", args, few);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int k = 0; k < 80; ++k)
        EXPECT_TRUE(std::filesystem::exists(dir + "/pv/kit_s" + std::to_string(k) + ".wav")) << k;
    EXPECT_TRUE(std::filesystem::exists(dir + "/r.html"));
}

// A file's name on the page: UTF-8 that HTML takes as text is shown as it
// is; every byte of anything else (a surrogate, beyond U+10FFFF, a C1
// control, a noncharacter, an overlong form, a lone continuation) as \xHH,
// so that the page stays valid UTF-8.
TEST_F(bank_report, names_are_valid_utf_8_on_the_page)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"note\xF0\x9F\x8E\xB5", "note\xF0\x9F\x8E\xB5"},
        {"sur\xED\xA0\x80", "sur\\xED\\xA0\\x80"},
        {"big\xF4\x90\x80\x80", "big\\xF4\\x90\\x80\\x80"},
        {"c1\xC2\x85", "c1\\xC2\\x85"},
        {"non\xEF\xBF\xBE", "non\\xEF\\xBF\\xBE"},
        {"over\xE0\x80\xAF", "over\\xE0\\x80\\xAF"},
        {"lone\x80", "lone\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        put(c.name + ".wav", wav16({0, 1000, -1000}));
        const run_result r = make_bank({"-q", "--report", "r.html", "-o", "kit.c", c.name + ".wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(get("r.html").find("<td>" + c.shown + ".wav</td>"), std::string::npos);
        std::filesystem::remove(dir + "/" + c.name + ".wav");
    }
}

// A bank that fails writes neither; a folder the run made for the
// previews goes again; an old report stays as it was; a preview folder
// that is a file is refused.
TEST_F(bank_report, a_failed_bank_writes_neither)
{
    put("good.wav", wav16({1, 2, 3}));
    put("bad.wav", "RIFF");
    put("old.html", "the old report");
    run_result r = make_bank({"-q", "--report", "old.html", "--preview", "pv", "-o", "bank.c", "good.wav", "bad.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(get("old.html"), "the old report");
    EXPECT_FALSE(std::filesystem::exists(dir + "/pv"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));

    put("file", "x");
    r = make_bank({"-q", "--preview", "file", "-o", "bank.c", "good.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestrel-bank: file: Not a directory; no bank is written\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
    // A preview that would replace an input is refused like any output.
    std::filesystem::create_directory(dir + "/pv");
    put("pv/bank_good.wav", get("good.wav"));
    r = make_bank({"-q", "--preview", "pv", "-o", "bank.c", "pv/bank_good.wav", "good.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pv/bank_good.wav"), std::string::npos) << r.err;
}

// A report or preview that is one of the run's other files would replace
// it, and one of them would be lost: compared by name (also through a link
// and by another path) and by device and inode, the clash is refused
// before anything is made.
TEST_F(bank_report, a_report_that_is_another_file_of_the_run_is_refused)
{
    put("x.wav", wav16({1, 2, 3}));
    put("old.h", "an old header");
    std::filesystem::create_hard_link(dir + "/old.h", dir + "/twin.html");
    std::filesystem::create_symlink("sounds.h", dir + "/to_header.html");
    const std::string none = ": one would replace the other; no bank is written\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--report", "sounds.h", "-o", "sounds.c"}, "kestrel-bank: sounds.h: the report is also the bank's header" + none},
        {{"--report", "sounds.c", "-o", "sounds.c"}, "kestrel-bank: sounds.c: the report is also the bank's source" + none},
        {{"--report", "./sounds.h", "-o", "sounds.c"}, "kestrel-bank: ./sounds.h: the report is also the bank's header" + none},
        {{"--asm", "--report", "sounds.bin", "-o", "sounds.c"},
         "kestrel-bank: sounds.bin: the report is also the bank's codes" + none},
        {{"--asm", "--report", "sounds.S", "-o", "sounds.c"},
         "kestrel-bank: sounds.S: the report is also the bank's assembler source" + none},
        {{"--report", "to_header.html", "-o", "sounds.c"},
         "kestrel-bank: to_header.html: the report is also the bank's header" + none},
        {{"--report", "twin.html", "-o", "old.c"}, "kestrel-bank: twin.html: the report is also the bank's header" + none},
        {{"--report", "pv/sounds_x.wav", "--preview", "pv", "-o", "sounds.c"},
         "kestrel-bank: pv/sounds_x.wav: the preview of x.wav is also the report" + none},
        {{"-n", "sounds", "--preview", "pv", "-o", "pv/sounds_x.wav"},
         "kestrel-bank: pv/sounds_x.wav: the preview of x.wav is also the bank's source" + none},
    };
    const std::map<std::string, std::string> before = files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-q");
        args.push_back("x.wav");
        const run_result r = make_bank(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(std::filesystem::exists(dir + "/pv"));
    }
}

// The report and the preview folder are refused for what they are: a
// descriptor or a FIFO as the report, a link to nothing as the folder.
TEST_F(bank_report, the_report_and_the_preview_folder_are_named_in_their_refusals)
{
    put("x.wav", wav16({1, 2, 3}));
    ASSERT_EQ(mkfifo((dir + "/fifo.html").c_str(), 0600), 0);
    std::filesystem::create_symlink("nowhere", dir + "/gone");
    const std::string none = "; no bank is written\n";
    const std::string descriptor = ": names a descriptor, but the report is written under a temporary name and "
                                   "put in place with the bank: name a file" + none;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--report", "/dev/stdout"}, "kestrel-bank: /dev/stdout" + descriptor},
        {{"--report", "/dev/fd/1"}, "kestrel-bank: /dev/fd/1" + descriptor},
        {{"--report", "fifo.html"},
         "kestrel-bank: fifo.html: not a regular file: the report is written only as one" + none},
        {{"--preview", "gone"},
         "kestrel-bank: gone: the preview folder is a symbolic link to nowhere, which is not there: make that "
         "folder, or name another" + none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-q", "-o", "bank.c", "x.wav"});
        const run_result r = make_bank(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(dir + "/bank.c"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));
    }
}

}  // namespace
