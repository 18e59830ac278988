// Picture compression: every picture of a PDF job becomes a JPEG file in
// the picture folder, at the set size, quality and colour mode, shrunk until
// it fits the size limit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "folio/files.hpp"
#include "jpeg_codec.hpp"
#include "raster.hpp"

namespace picdesk {

// What the compression reads from the settings window's live fields.
struct CompressionSettings {
    int width = 0;       // W: 0 lets the height decide
    int height = 0;      // H: 0 lets the width decide
    int quality = 0;     // Q: 0..100, 0 acts as 1
    bool gray = true;    // G: single-channel output
    int maxSize = 0;     // M: limit in units of 1000 bytes; 0 or less = none
    std::string folder;  // P: folder of the results
};

// The progress bar of the PDF window, as the compression and PDF steps use it.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual void Start(int maximum) = 0;  // maximum, value 0, shown
    virtual void SetValue(int value) = 0;
};

// Target size before the pixel cap and the shrinking loop, from the source
// size and the W, H settings (the first matching rule of the tool).
struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
Size TargetSize(Size source, int settingWidth, int settingHeight);
// The 16,000,000-pixel cap: f = 16e6 / (w × h) applied to both sides when below 1.
Size CapPixels(Size size);
// One round of the shrinking loop: both sides times limit / size.
Size ShrinkToward(Size size, long long limitBytes, long long fileBytes);
// The size of the loop's next round: ShrinkToward, or one pixel less on each
// side when rounding would leave both sides as they are (a file only just
// over the limit), so the loop always moves.
Size NextLoopSize(Size size, long long limitBytes, long long fileBytes);

// Round half to even, as every rounding of the tool does.
long long RoundHalfEven(double value);

// Makes `target` from the JPEG `source` (a working copy) and deletes the
// source. Returns false with the decoder's message when the source exists but
// cannot be decoded (the source is then left alone); a missing source returns
// true at once, writing and deleting nothing.
bool CompressPicture(const std::string& source, const std::string& target, int width, int height, int quality,
                     bool gray, int maxSize, std::string& error);

// What one worker keeps from picture to picture: the working copy's bytes
// on their way in and the pictures made from them. Reused, their storage is
// not faulted in afresh (and cleared) for every picture of a job, which
// otherwise costs as much as a good part of the decoding.
struct CompressionBuffers {
    std::vector<uint8_t> converted;  // a converted source's JPEG bytes
    std::vector<uint8_t> chunk;      // a JPEG file's bytes on their way to the decoder
    Raster decoded;
    std::vector<uint8_t> row;   // one stretched row on its way to the encoder
    std::vector<uint8_t> jpeg;  // the last round's result
};

// How opening a JPEG file for CompressWorkingCopy went.
enum class JpegOpen { kOpened, kCannotOpen, kCannotRead };

// Opens the JPEG file at `path` to be read piece by piece through
// `buffers.chunk`: `file` holds it open, `input` reads it. kCannotRead when
// it is empty or larger than a JPEG may be, with "Cannot read NAME" in
// `error`; that is also `input`'s message for a read that fails later.
JpegOpen OpenJpegFile(const std::string& path, const std::string& name, CompressionBuffers& buffers,
                      folio::files::UniqueFile& file, JpegInput& input, std::string& error);

// Makes `target` from the JPEG `workingCopy` at the settings' size, quality
// and colour mode, shrunk until it fits the limit (CompressPicture without
// the file's coming and going: the same result and messages).
bool CompressWorkingCopy(const JpegInput& workingCopy, CompressionBuffers& buffers, const std::string& target,
                         const CompressionSettings& settings, std::string& error);

// Writes a non-JPEG picture (bmp, gif, png, ico, tif, wmf, emf, or a JPEG
// under another name) as a JPEG file of encoder default quality 75. False
// when the source cannot be decoded or the target not written; nothing is
// left at the target then.
bool ConvertToJpeg(const std::string& source, const std::string& target, std::string* error = nullptr);
// The same JPEG bytes in memory; false when the source cannot be decoded.
bool ConvertToJpegBytes(const std::string& source, std::vector<uint8_t>& jpeg, std::string* error = nullptr);

// The working copy and result names of one job entry.
struct PictureNames {
    std::string workingCopy;  // P/B.jpg.jpg
    std::string result;       // P/B.jpg
};
// The names for a source file name: B is the name without its extension.
PictureNames NamesFor(const std::string& folder, const std::string& source);
// The names for a stem B given directly.
PictureNames NamesForStem(const std::string& folder, const std::string& stem);
// The file name of a path without its last extension.
std::string StemOf(const std::string& path);

struct CompressionOutcome {
    std::vector<std::string> results;  // one per entry, in order
    bool ok = true;
    std::string error;  // decoder message when !ok
};

// Compresses every entry of the job in order. Stops at the
// first working copy that cannot be decoded.
//
// A result never replaces or removes a source picture of the job, and two
// entries never share a result file: when the names of an entry's source
// stem B would (the result is a source of the job, the working copy name is
// taken by a file, or an earlier entry of this run got that result), the stem
// B_2, B_3, ... is used instead.
//
// Two pictures are compressed at once when the process may use two cores or
// more (one core: one after the other, on the calling thread, with no
// thread). Results, names, files, progress (on the calling thread, in entry
// order) and the failure are the same either way; compress_all.cpp says how.
CompressionOutcome CompressALlPic(const std::vector<std::string>& sources,
                                  const CompressionSettings& settings, Progress* progress);
// The same with the number of pictures at once given: 1 one after the
// other, 2 (or more) two at once.
CompressionOutcome CompressALlPic(const std::vector<std::string>& sources,
                                  const CompressionSettings& settings, Progress* progress, int atOnce);

}  // namespace picdesk
