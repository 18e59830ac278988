// Helpers of the kit tests: fixture paths, running the independent tools
// (ImageMagick, djpeg, tiffinfo, pngcheck) and comparing pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imagekit/image.hpp"

namespace kittest {

inline std::string Fixture(const std::string& name) { return std::string(FOLIO_FIXTURES) + "/kit/" + name; }

// Runs a shell command and returns what it wrote to standard output; `ok`
// tells whether it exited with status 0.
inline std::vector<uint8_t> Run(const std::string& command, bool* ok = nullptr) {
    std::vector<uint8_t> out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        if (ok) *ok = false;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    int status = pclose(pipe);
    if (ok) *ok = status == 0;
    return out;
}

inline std::string RunText(const std::string& command) {
    auto bytes = Run(command);
    return std::string(bytes.begin(), bytes.end());
}

// What ImageMagick decodes from the file, as 8-bit RGB rows top-down; with
// `overWhite` transparent parts are laid over white first.
inline std::vector<uint8_t> MagickRgb(const std::string& path, int frame = 0, bool overWhite = false) {
    std::string command = "convert '" + path + "[" + std::to_string(frame) + "]'" +
                          (overWhite ? " -background white -alpha remove -alpha off" : "") +
                          " -depth 8 rgb:-";
    return Run(command);
}

// The picture as 8-bit RGB rows top-down (palette expanded).
inline std::vector<uint8_t> PictureRgb(const imagekit::Picture& p) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(p.width) * p.height * 3);
    for (int32_t y = p.height - 1; y >= 0; --y) {
        const uint8_t* row = p.row(y);
        for (int32_t x = 0; x < p.width; ++x) {
            uint8_t b, g, r;
            if (p.bitCount == 24) {
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            } else {
                int index = p.bitCount == 8   ? row[x]
                            : p.bitCount == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                              : (row[x / 8] >> (7 - x % 8)) & 1;
                const auto& q = p.palette.at(size_t(index));
                b = q.blue, g = q.green, r = q.red;
            }
            rgb.insert(rgb.end(), {r, g, b});
        }
    }
    return rgb;
}

// Largest difference of two equally long sample sequences; 256 when the
// lengths differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

inline double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// A fresh path in the test's temporary folder, removed on destruction.
class TempPath {
  public:
    explicit TempPath(const std::string& suffix);
    ~TempPath();
    const std::string& str() const { return path_; }

  private:
    std::string path_;
};

}  // namespace kittest
