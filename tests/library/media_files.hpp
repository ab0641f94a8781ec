/*
 * Builds the opening bytes of PNG and GIF files at a chosen width and height, and writes byte
 * strings to disk.
 */
#pragma once

// Small media files written at test time: just the headers the probes read.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane_lib::library::testing {

// The 13 in the chunk length counts the 8 bytes of width and height plus the 5 bytes after them.
// Each side is written most significant byte first.
inline std::string png_bytes(std::uint32_t width, std::uint32_t height) {
    std::string b = "\x89PNG\r\n\x1a\n";
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((side >> shift) & 0xff);
    b += std::string("\x08\x06\0\0\0", 5);
    b += std::string(4, '\0');  // CRC, not checked
    return b;
}

// Each side takes two bytes with the low byte first. For example, 300 gives 0x2C then 0x01.
inline std::string gif_bytes(std::uint16_t width, std::uint16_t height) {
    std::string b = "GIF89a";
    for (const std::uint16_t side : {width, height}) {
        b += static_cast<char>(side & 0xff);
        b += static_cast<char>(side >> 8);
    }
    b += std::string("\0\0\0", 3);
    return b;
}

// Creates any missing parent directories first, then writes the bytes unchanged in binary mode.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quorvane_lib::library::testing
