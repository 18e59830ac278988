/*
 * Tests the converter functions and the header builder against fixture JPEGs and built byte files.
 * They check a wrap-and-unwrap round trip, the header as tiffinfo reads it, the exact header
 * layout, the frames the wrapper refuses, and the signature-window edges of recognition. They also
 * check what extraction copies from files that are not scanner TIFFs. Each test gets its own
 * temporary folder, which TearDown removes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scanner_tiff.hpp"
#include "scanwrap.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// FOLIO_FIXTURES has to be defined at build time.
const std::string kFixtures = std::string(FOLIO_FIXTURES) + "/scantiff/";

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Get32(const Bytes& b, size_t at) {
    // The cast on the high byte keeps the 24-bit shift out of int's sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The value field of a directory entry of the written header.
uint32_t EntryValue(const Bytes& file, uint16_t tag) {
    // Scans the 20 entries from offset 10, 12 bytes each. For type-3 entries it reads 16 bits,
    // matching how BuildHeader stores one-count shorts.
    for (int i = 0; i < 20; ++i) {
        size_t e = 10 + 12 * size_t(i);
        if (Get16(file, e) == tag) return Get16(file, e + 2) == 3 ? Get16(file, e + 8) : Get32(file, e + 8);
    }
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

// Inserts a segment (marker, length, body) right behind the JPEG's start marker.
Bytes WithSegmentAfterSoi(const Bytes& jpeg, uint8_t marker, size_t bodyLength, uint8_t fill) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(marker);
    // The length field counts its own two bytes: a 2500-byte body is written as 2502.
    out.push_back(uint8_t((bodyLength + 2) >> 8));
    out.push_back(uint8_t(bodyLength + 2));
    out.insert(out.end(), bodyLength, fill);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

class Scanwrap : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep the folders of separate tests and runs apart.
        dir_ = fs::temp_directory_path() / ("scanwrap-" + std::to_string(getpid()) +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Replaces any file of the same name, so a loop can reuse one name for each case.
    std::string Put(const std::string& name, const Bytes& bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Path(name);
    }
    fs::path dir_;
};

}  // namespace

TEST_F(Scanwrap, WrapAndUnwrapGivesTheJpegBack) {
    const std::string jpeg = kFixtures + "baseline_640x480.jpg";
    const Bytes original = ReadFile(jpeg);
    // Taken before the call; only the date and hour are compared later, so the seconds the
    // conversion takes do not matter.
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(ConvertJpegtoTiff(Path("scan.tif").c_str(), jpeg.c_str()), 1);
    const Bytes tiff = ReadFile(Path("scan.tif"));
    // The TIFF is the 768-byte header followed by the JPEG bytes unchanged.
    ASSERT_EQ(tiff.size(), original.size() + 768);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), tiff.begin() + 768));
    EXPECT_EQ(EntryValue(tiff, 256), 640u);
    EXPECT_EQ(EntryValue(tiff, 257), 480u);
    EXPECT_EQ(EntryValue(tiff, 279), original.size());
    EXPECT_EQ(EntryValue(tiff, 278), 1168u);

    // The date stamp is the local time of the conversion.
    std::string stamp(reinterpret_cast<const char*>(&tiff[608]), 19);
    // The stamp has 19 characters, and byte 627 is the NUL that ends its 20-byte area.
    EXPECT_EQ(tiff[627], 0);
    char expected[32];
    std::tm local{};
    localtime_r(&before, &local);
    std::strftime(expected, sizeof expected, "%Y:%m:%d %H:", &local);
    EXPECT_EQ(stamp.substr(0, 14), std::string(expected)) << stamp;

    EXPECT_EQ(IsScanwrap(Path("scan.tif").c_str()), 1);
    // The signature sits 6 bytes into the JPEG, so 774 in the TIFF, and extraction starts at 774 -
    // 6 = 768, giving back the original bytes exactly.
    ASSERT_EQ(ConvertTifftoJpeg(Path("scan.tif").c_str(), Path("back.jpg").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("back.jpg")), original);
}

TEST_F(Scanwrap, TiffinfoReadsTheHeader) {
    const std::string jpeg = kFixtures + "baseline_640x480.jpg";
    ASSERT_EQ(ConvertJpegtoTiff(Path("scan.tif").c_str(), jpeg.c_str()), 1);
    // Needs tiffinfo on the PATH; its output and errors both go to the file.
    std::string cmd = "tiffinfo " + Path("scan.tif") + " > " + Path("info.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes raw = ReadFile(Path("info.txt"));
    std::string info(raw.begin(), raw.end());
    EXPECT_NE(info.find("Image Width: 640 Image Length: 480"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: Old-style JPEG"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: YCbCr"), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 1168"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 100, 100 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Kofax standard Multi-Page TIFF Storage Filter v2.01.000"), std::string::npos);
    // tiffinfo -s lists the strip where it was written.
    cmd = "tiffinfo -s " + Path("scan.tif") + " > " + Path("strips.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    raw = ReadFile(Path("strips.txt"));
    std::string strips(raw.begin(), raw.end());
    char strip[64];
    // Offset 768 and the JPEG length, each printed eight characters wide.
    std::snprintf(strip, sizeof strip, "0: [%8u, %8zu]", 768u, ReadFile(jpeg).size());
    EXPECT_NE(strips.find(strip), std::string::npos) << strips;
}

TEST_F(Scanwrap, HeaderDateAndLayout) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    // A 1 × 1 picture with 10 JPEG bytes. tm_mon 2 prints as month 03, and the year comes from
    // tm_year + 1900.
    auto h = scanwrap::BuildHeader(1, 1, 10, t);
    // Reads up to the NUL at byte 627.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[608])), "2024:03:05 09:07:03");
    Bytes header(h.begin(), h.end());
    // The first four bytes read as one little-endian number.
    EXPECT_EQ(Get32(header, 0), 0x002A4949u);
    EXPECT_EQ(Get32(header, 4), 8u);
    EXPECT_EQ(Get16(header, 8), 20);
    EXPECT_EQ(Get32(header, 250), 0u);
    EXPECT_EQ(EntryValue(header, 259), 6u);
    // For ASCII entries the value field holds an offset, here the description area.
    EXPECT_EQ(EntryValue(header, 270), 700u);
    EXPECT_EQ(EntryValue(header, 33000), 0u);
    EXPECT_EQ(Get32(header, 684), 100u);
    EXPECT_EQ(Get16(header, 762), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[700])),
              "c:\\Program Files\\Kofax\\imgctls\\BIN\\SCN.TIF adding description");
}

TEST_F(Scanwrap, FramesThatAreRefused) {
    const Bytes baseline = ReadFile(kFixtures + "baseline_640x480.jpg");
    Bytes twelveBit = baseline;
    for (size_t i = 0; i + 4 < twelveBit.size(); ++i)
        if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
            // Byte i+4 is the precision byte after FF C0 and the two length bytes; 12 fails the
            // scan's check for 8.
            twelveBit[i + 4] = 12;
            break;
        }
    struct Case {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"progressive", ReadFile(kFixtures + "progressive_64x48.jpg")},
        {"twelve-bit", twelveBit},
        // A comment of 2500 bytes walks the scan past its 2000-byte limit.
        {"long comment", WithSegmentAfterSoi(baseline, 0xFE, 2500, 0x20)},
        {"not a jpeg", Bytes{'B', 'M', 1, 2, 3, 4}},
        {"empty", Bytes{}},
        {"cut before the scan", Bytes(baseline.begin(), baseline.begin() + 40)},
    };
    // The cases are refused in different ways. A progressive frame is not a 0xC0 frame, so the
    // width stays -1. The long comment runs the scan past its limit. "BM" and the empty input fail
    // the start check, and the 40-byte cut ends without a start of scan.
    for (const Case& c : cases) {
        std::string src = Put("in.jpg", c.jpeg);
        EXPECT_EQ(ConvertJpegtoTiff(Path("out.tif").c_str(), src.c_str()), 0) << c.name;
        // A refused input is rejected before the target is opened, so no file is left behind.
        EXPECT_FALSE(fs::exists(Path("out.tif"))) << c.name;
    }
    EXPECT_EQ(ConvertJpegtoTiff(Path("out.tif").c_str(), Path("missing.jpg").c_str()), 0);
    // The target folder does not exist, so opening the output fails after the JPEG has been read.
    EXPECT_EQ(
        ConvertJpegtoTiff(Path("no/folder/out.tif").c_str(), (kFixtures + "baseline_640x480.jpg").c_str()),
        0);
}

TEST_F(Scanwrap, OneRowPictureConverts) {
    const std::string jpeg = kFixtures + "one_row_37x1.jpg";
    // A one-row picture still yields its size from the frame.
    ASSERT_EQ(ConvertJpegtoTiff(Path("row.tif").c_str(), jpeg.c_str()), 1);
    const Bytes tiff = ReadFile(Path("row.tif"));
    EXPECT_EQ(EntryValue(tiff, 256), 37u);
    EXPECT_EQ(EntryValue(tiff, 257), 1u);
}

TEST_F(Scanwrap, Recognition) {
    const Bytes baseline = ReadFile(kFixtures + "baseline_640x480.jpg");
    // A signature placed at a given offset of a file of a given size.
    auto fileWithSignatureAt = [](size_t size, size_t offset) {
        Bytes b(size, 0x11);
        if (offset + 4 <= size) std::copy_n("JFIF", 4, b.begin() + offset);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"plain JFIF", baseline, 1},
        {"large Exif first", WithSegmentAfterSoi(baseline, 0xE1, 1200, 0x00), 0},
        {"ordinary TIFF", ReadFile(kFixtures + "plain.tif"), 0},
        {"1004 bytes, at 999", fileWithSignatureAt(1004, 999), 1},
        {"1004 bytes, at 1000", fileWithSignatureAt(1004, 1000), 0},
        {"1005 bytes, at 999", fileWithSignatureAt(1005, 999), 1},
        {"1005 bytes, at 1000", fileWithSignatureAt(1005, 1000), 0},
        {"100 bytes, at 95", fileWithSignatureAt(100, 95), 1},
        {"100 bytes, at 96", fileWithSignatureAt(100, 96), 0},
        {"3 bytes", Bytes{'J', 'F', 'I'}, 0},
        {"exactly the signature", Bytes{'J', 'F', 'I', 'F'}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsScanwrap(Put("f", c.file).c_str()), c.expected) << c.name;
    EXPECT_EQ(IsScanwrap(Path("missing").c_str()), 0);
}

TEST_F(Scanwrap, ExtractionOfFilesThatAreNotScannerTiffs) {
    // A plain JFIF file comes back unchanged.
    const std::string jpeg = kFixtures + "baseline_640x480.jpg";
    // A plain JFIF file has its signature at 6, so the copy starts at 0 and takes the whole file.
    ASSERT_EQ(ConvertTifftoJpeg(jpeg.c_str(), Path("copy.jpg").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("copy.jpg")), ReadFile(jpeg));

    // No signature: the bytes from L - 6 on are copied (no usable JPEG).
    Bytes big(3000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    // No signature in 3000 bytes: the limit is 1000, so the copy starts at 994. For 50 bytes the
    // limit is 46, so the copy starts at 40 and takes 10 bytes. For 9 bytes the limit is 5, below
    // 6, so the call fails before creating a file.
    ASSERT_EQ(ConvertTifftoJpeg(Put("big", big).c_str(), Path("tail").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("tail")), Bytes(big.begin() + 994, big.end()));
    Bytes small(50, 0x42);
    ASSERT_EQ(ConvertTifftoJpeg(Put("small", small).c_str(), Path("tail2").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("tail2")).size(), 10u);
    EXPECT_EQ(ConvertTifftoJpeg(Put("tiny", Bytes(9, 1)).c_str(), Path("none").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("none")));

    // A signature too close to the start for the 6 bytes before it.
    Bytes early = {'x', 'J', 'F', 'I', 'F', 'y', 'z', 'w'};
    // A signature at 1 gives 1 - 6 below zero, so the copy starts at 0 and takes the whole file.
    ASSERT_EQ(ConvertTifftoJpeg(Put("early", early).c_str(), Path("early.jpg").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("early.jpg")), early);

    EXPECT_EQ(ConvertTifftoJpeg(Path("missing").c_str(), Path("x").c_str()), 0);
    // The output folder does not exist, so CopyTail cannot open the target and returns 0.
    EXPECT_EQ(ConvertTifftoJpeg(jpeg.c_str(), Path("no/folder/x").c_str()), 0);
}
