#include "core/console_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iostream>

#include "core/standard_streams.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace halvex {

namespace {

constexpr char16_t REPLACEMENT = u'\uFFFD';

bool write_bytes(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

// The length a lead byte announces, 0 for a byte that leads nothing.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The range the byte after a lead byte must fall in (the table of
// well-formed sequences: no overlong forms, no surrogates, nothing above
// U+10FFFF); the later bytes are 80..BF.
std::array<unsigned char, 2> second_byte_range(unsigned char lead) noexcept {
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return {0x80, 0xBF};
    }
}

// How many bytes from text's start continue the sequence its first byte
// leads, as far as they are there (at most length - 1).
std::size_t continuing_bytes(std::string_view text, std::size_t length) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t count = 0;
    for (std::size_t i = 1; i < length && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto range = i == 1 ? second_byte_range(lead) : std::array<unsigned char, 2>{0x80, 0xBF};
        if (byte < range[0] || byte > range[1]) {
            break;
        }
        ++count;
    }
    return count;
}

void append_code_point(std::u16string& out, std::uint32_t code_point) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<char16_t>(code_point));
        return;
    }
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

std::uint32_t decode(std::string_view sequence) noexcept {
    static constexpr std::array<unsigned char, 5> LEAD_MASK{0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t code_point = static_cast<unsigned char>(sequence[0]) & LEAD_MASK[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    }
    return code_point;
}

}  // namespace

std::u16string utf16_of_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(text[0]));
        if (length == 0 || continuing_bytes(text, length) != length - 1) {
            // Only the lead byte is replaced; what follows is looked at anew.
            out.push_back(REPLACEMENT);
            text.remove_prefix(1);
            continue;
        }
        append_code_point(out, decode(text.substr(0, length)));
        text.remove_prefix(length);
    }
    return out;
}

std::size_t complete_utf8_prefix(std::string_view text) noexcept {
    // A sequence is at most 4 bytes long: its lead is among the last 3.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const std::size_t at = text.size() - back;
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: the lead is further back
        }
        const std::size_t length = sequence_length(byte);
        const std::string_view tail = text.substr(at);
        const bool incomplete = length > back && continuing_bytes(tail, length) == back - 1;
        return incomplete ? at : text.size();
    }
    return text.size();
}

StandardStreamBuf::StandardStreamBuf(Writer writer) : _writer(std::move(writer)) {
    _buffer.resize(CAPACITY);
    setp(_buffer.data(), _buffer.data() + _buffer.size());
}

StandardStreamBuf::~StandardStreamBuf() {
    (void)_write_complete();
    if (pptr() != pbase()) {  // an unfinished character at the very end
        (void)_writer(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    }
}

bool StandardStreamBuf::_write_complete() {
    const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t complete = complete_utf8_prefix(held);
    const bool written = complete == 0 || _writer(held.substr(0, complete));
    // The unfinished rest moves to the front; at most 3 bytes.
    const std::string rest(held.substr(complete));
    std::copy(rest.begin(), rest.end(), _buffer.begin());
    setp(_buffer.data(), _buffer.data() + _buffer.size());
    pbump(static_cast<int>(rest.size()));
    return written;
}

StandardStreamBuf::int_type StandardStreamBuf::overflow(int_type ch) {
    if (!_write_complete()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int StandardStreamBuf::sync() { return _write_complete() ? 0 : -1; }

namespace {

StandardStreamBuf::Writer standard_stream_writer(std::FILE* stream) {
    return [stream](std::string_view text) {
        errno = 0;
        if (write_stream_text(stream, text)) {
            return true;
        }
        note_standard_stream_failure(errno);
        std::clearerr(stream);
        return false;
    };
}

}  // namespace

StandardStreams::StandardStreams()
    : _out(standard_stream_writer(stdout)),
      _err(standard_stream_writer(stderr)),
      _previous_out(std::cout.rdbuf(&_out)),
      _previous_err(std::cerr.rdbuf(&_err)) {}

StandardStreams::~StandardStreams() {
    std::cout.flush();
    std::cout.rdbuf(_previous_out);
    std::cerr.rdbuf(_previous_err);
}

#ifdef _WIN32

namespace {

// The console behind a stream, or null for a file, a pipe or no handle.
HANDLE console_of(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) {
        return nullptr;
    }
    auto* handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

bool write_console(HANDLE console, std::u16string_view text) {
    constexpr std::size_t CHUNK = 8192;
    while (!text.empty()) {
        std::size_t count = std::min(text.size(), CHUNK);
        // A surrogate pair stays together.
        if (count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) {
            --count;
        }
        DWORD written = 0;
        if (WriteConsoleW(console, text.data(), static_cast<DWORD>(count), &written, nullptr) == 0 || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool write_stream_text(std::FILE* stream, std::string_view text) {
    if (HANDLE console = console_of(stream)) {
        // Whatever the C library still holds goes first.
        (void)std::fflush(stream);
        return write_console(console, utf16_of_utf8(text));
    }
    return write_bytes(stream, text);
}

#else

bool write_stream_text(std::FILE* stream, std::string_view text) { return write_bytes(stream, text); }

#endif

}  // namespace halvex
