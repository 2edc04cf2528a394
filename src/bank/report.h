// The bank seen and heard before it goes to flash: one self-contained HTML
// page (--report) with each sound's figures, its waveform before coding and
// as the chip plays it, and both to listen to; and the WAVE files of
// --preview, what the chip plays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bank/options.h"
#include "bank/sound.h"
#include "bank/summary.h"

// What the page shows and plays of one sound, made from what it kept once
// it is done.
struct sound_view {
    std::uint64_t length = 0;
    // Per column of the picture (one per sample for a short sound): the
    // lowest and highest value before coding and as played, on the 16-bit
    // scale, and whether a sample of the column was clipped.
    std::vector<std::int16_t> before_low, before_high, played_low, played_high;
    // The same of the coding error, what is played less the sound before
    // coding (on the 16-bit scale, clipped to it).
    std::vector<std::int16_t> error_low, error_high;
    std::vector<bool> clipped;
    // The players: WAVE of the sound before coding (16-bit) and of what the
    // chip plays, at the bank's rate, of its first heard samples: the whole
    // sound, or as much of a long one as keeps the page to a bounded size.
    std::uint64_t heard = 0;
    std::string before_wave, played_wave;
};

// Fills the view from what the sound kept, whose samples the chip's DAC
// plays heard at the sound's scale; false (errno set) when they could not
// be read back.
bool view_sound(sound_view& view, const sound_values& values, const bank_options& options, double scale,
                std::uint32_t rate);

// Writes a preview to out: WAVE of what the chip plays, the whole sound at
// its rate; false (errno set) when its samples could not be read back.
bool write_preview(std::FILE* out, const sound_values& values, const bank_options& options, std::uint32_t rate);

// Appends v as printf's "%.1f" writes it, for the page's pictures, which
// hold thousands of such numbers.
void append_tenths(std::string& s, double v);

// A sound's section of the page, made as soon as the sound is: its
// figures (its row of the table), its picture and its players.
std::string report_section(const bank_options& options, const bank_row& sound, const sound_view& view);

// The sections of the page, kept out of memory until the page is written:
// each written by the thread that made it into an unnamed temporary file
// of that thread's beside the page (threads writing one file wait on each
// other), or where none can be made held in memory, and taken in the
// order of the bank.
struct report_sections {
    std::mutex lock;
    std::string folder;
    int error = 0;              // errno of a section that could not be written
    struct place {
        int fd = -1;            // its file (none: held)
        std::uint64_t at = 0, size = 0;
    };
    std::vector<place> places;  // each sound's, by its place in the bank
    std::vector<int> files;
    std::vector<std::string> held;
};
// A thread's own file of sections, made when its first section is written.
struct section_file {
    int fd = -1;
    std::uint64_t end = 0;
    bool tried = false;
};
// Set up for sounds sections, the files in folder.
void begin_sections(report_sections& r, std::size_t sounds, const std::string& folder);
// Sound k's section, written into own, the calling thread's file.
void add_section(report_sections& r, section_file& own, std::size_t k, const std::string& section);
void drop_sections(report_sections& r);
// The same, the file closed on a thread of its own, returned to be
// joined: the kernel frees its pages meanwhile (none where no thread can
// be made: it is closed at once).
std::thread close_later(report_sections& r);

// The page's head, made once every sound is: command is the command line
// as given; rows are the table's, as standard output shows them; the flash
// figures are those of the standard-output table: its tables' bytes, of
// which decoding are the decoding table's; hints are the lines of the
// table's hint.
std::string report_head(const std::vector<std::string>& command, const bank_options& options,
                        const std::vector<bank_row>& rows, std::uint64_t code_bytes, std::uint64_t table_bytes,
                        std::uint64_t decoding, const std::vector<std::string>& hints);

// Whether the file at path is the page of head and sections, compared on
// threads threads without the page being written: a page left as it was
// need not be written.
bool same_page(const std::string& head, const report_sections& sections, const std::string& path, unsigned threads);

// Writes the page to out: its head, then the sections and the page's end.
// False with errno set when a section could not be written or read back.
bool write_report_page(std::FILE* out, const std::string& head, report_sections& sections);
