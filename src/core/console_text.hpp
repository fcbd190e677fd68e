// Our text on a Windows console. The program's text is UTF-8 everywhere; a
// console shows bytes in its own code page (437, 850, 1252 ...), where "°"
// comes out as two wrong characters. So text meant for a console goes to it
// as UTF-16 characters (WriteConsoleW), whatever its code page, and files
// and pipes keep the UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace halvex {

// The UTF-16 of UTF-8 text; each byte that starts no well-formed sequence
// becomes U+FFFD.
[[nodiscard]] std::u16string utf16_of_utf8(std::string_view text);

// The length of text without a sequence at its end that more bytes could
// still complete: what can be shown now, the rest waiting for its next bytes.
[[nodiscard]] std::size_t complete_utf8_prefix(std::string_view text) noexcept;

// The buffer of std::cout or std::cerr: hands what is written to a writer
// (write_stream_text on the C stream) at every flush and whenever it fills,
// whole characters only (a character split between two writes waits for its
// end, since a console shows each piece as a wrong character). A writer that
// fails fails the stream.
class StandardStreamBuf final : public std::streambuf {
public:
    using Writer = std::function<bool(std::string_view)>;
    explicit StandardStreamBuf(Writer writer);
    ~StandardStreamBuf() override;
    StandardStreamBuf(const StandardStreamBuf&) = delete;
    StandardStreamBuf& operator=(const StandardStreamBuf&) = delete;

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool _write_complete();

    static constexpr std::size_t CAPACITY = 4096;
    Writer _writer;
    std::string _buffer;
};

// Writes text and flushes: to a Windows console as UTF-16 characters
// (WriteConsoleW), to anything else its bytes. False when it could not be
// written.
bool write_stream_text(std::FILE* stream, std::string_view text);

// While it lives, std::cout and std::cerr write through StandardStreamBuf to
// stdout and stderr: our characters on a Windows console, the bytes
// elsewhere, and a failed write noted with its reason
// (note_standard_stream_failure) when it happens.
class StandardStreams {
public:
    StandardStreams();
    ~StandardStreams();
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    StandardStreamBuf _out;
    StandardStreamBuf _err;
    std::streambuf* _previous_out;
    std::streambuf* _previous_err;
};

}  // namespace halvex
