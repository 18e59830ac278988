/*
 * Test doubles and helpers for the viewer tests. FakeComponent answers put, get and call through a
 * property map, records each one as a text line for TakeCalls to compare, and returns an error for
 * any dispid listed in failing. FakeWindow records pane texts, boxes, fills and menus in one
 * ordered log, and answers its dialogs from the queued dialogTexts and zoomTexts. MakeAnswer
 * builds answers in the server's record format, and FakeLibraries decrypts by copying and works on
 * a small text picture format. Rig wires these into a ViewerWindow with fixed server addresses and
 * a tick clock that advances by 1234 on each read.
 */
#include "fakes.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "folio/dib.hpp"
#include "folio/handle.hpp"

namespace folio::viewer::testing {
namespace fs = std::filesystem;

// These formats appear in the expected call lists, for example "put 5 f:25" and "call 352(i16:1)".
// A 32-bit integer prints bare, a string prints in quotes and an empty variant prints as "-".
std::string Show(const Variant& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "-"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int16_t i) const { return "i16:" + std::to_string(i); }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(float f) const {
            std::ostringstream s;
            s << "f:" << f;
            return s.str();
        }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    };
    return std::visit(Visitor{}, v);
}

// The 800 and 1000 in properties 39 and 19 are the values the tests expect in the clear-region
// call "call 307(0,0,800,1000)".
FakeComponent::FakeComponent() {
    properties[1] = std::string();
    properties[5] = 100.0f;
    properties[18] = true;
    properties[19] = int32_t{1000};
    properties[27] = int32_t{0};
    properties[28] = int32_t{0};
    properties[39] = int32_t{800};
}

// The call is logged before the failure check, so a failed put still appears in the calls and
// leaves the property unchanged.
DispatchResult FakeComponent::Put(int dispid, const Variant& value) {
    calls.push_back("put " + std::to_string(dispid) + " " + Show(value));
    if (auto f = failing.find(dispid); f != failing.end()) return DispatchResult::Error(f->second);
    properties[dispid] = value;
    return DispatchResult::Value();
}

// operator[] inserts an empty variant for an unknown dispid, so reading a property that was never
// set returns "-" as shown by Show.
DispatchResult FakeComponent::Get(int dispid) {
    calls.push_back("get " + std::to_string(dispid));
    if (auto f = failing.find(dispid); f != failing.end()) return DispatchResult::Error(f->second);
    return DispatchResult::Value(properties[dispid]);
}

// Calls change no property; they are only recorded, or they fail.
DispatchResult FakeComponent::Call(int dispid, const std::vector<Variant>& arguments) {
    std::string text = "call " + std::to_string(dispid) + "(";
    for (size_t i = 0; i < arguments.size(); ++i) text += (i ? "," : "") + Show(arguments[i]);
    calls.push_back(text + ")");
    if (auto f = failing.find(dispid); f != failing.end()) return DispatchResult::Error(f->second);
    return DispatchResult::Value();
}

static std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

void FakeWindow::SetPaneText(int paneId, const std::string& text) {
    panes[paneId] = text;
    log.push_back("pane " + std::to_string(paneId) + " " + text);
}

// An Ok-only box always answers Ok without consuming a queued answer; otherwise the front answer
// is used, and Ok is returned once the queue is empty.
Answer FakeWindow::ShowMessage(const MessageBoxRequest& request) {
    boxes.push_back(request);
    log.push_back("box[" + request.caption + "] " + request.text);
    if (request.buttons == Buttons::Ok || answers.empty()) return Answer::Ok;
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

// The address, go-to and folder dialogs all pop from the same dialogTexts queue, so tests must
// queue texts in the order those dialogs open. An empty queue or a queued nullopt means cancel.
std::optional<std::string> FakeWindow::AskServerAddress(
    const std::string& shown, const std::function<std::string(const std::string&)>& confirm) {
    log.push_back("address dialog " + shown);
    if (dialogTexts.empty()) return std::nullopt;
    std::optional<std::string> typed = dialogTexts.front();
    dialogTexts.pop_front();
    if (!typed) return std::nullopt;
    return confirm(*typed);
}

std::optional<std::string> FakeWindow::AskPageNumber() {
    log.push_back("go-to dialog");
    if (dialogTexts.empty()) return std::nullopt;
    std::optional<std::string> typed = dialogTexts.front();
    dialogTexts.pop_front();
    return typed;
}

// Texts are offered until one passes accept. A nullopt, or running out of texts, cancels the
// dialog.
std::optional<std::string> FakeWindow::AskCustomZoom(const std::function<bool(const std::string&)>& accept) {
    log.push_back("zoom dialog");
    while (!zoomTexts.empty()) {
        std::optional<std::string> typed = zoomTexts.front();
        zoomTexts.pop_front();
        if (!typed) return std::nullopt;
        if (accept(*typed)) return typed;
    }
    return std::nullopt;
}

std::optional<std::string> FakeWindow::PickFolder(const std::string& title) {
    folderTitle = title;
    if (dialogTexts.empty()) return std::nullopt;
    std::optional<std::string> chosen = dialogTexts.front();
    dialogTexts.pop_front();
    return chosen;
}

// waitDepth is back at 0 only when every "on" has been matched by an "off".
void FakeWindow::SetWaitCursor(bool on) {
    waitDepth += on ? 1 : -1;
    log.push_back(on ? "wait on" : "wait off");
}

void FakeWindow::FillRect(const Rect& rect, Fill fill) {
    log.push_back(std::string("fill ") + (fill == Fill::Black ? "black " : "background ") + Describe(rect));
}

void FakeWindow::ShowContextMenu(Point screen) { menus.push_back(screen); }
void FakeWindow::FocusViewer() { log.push_back("focus"); }

// With componentAvailable false no host is made, which stands for a component that cannot be
// created. Otherwise the window keeps plain pointers to the host and its component, which stay
// valid only while the caller holds the returned host.
std::unique_ptr<CellHost> FakeWindow::CreateCellHost(const Rect& rect) {
    log.push_back("cell " + Describe(rect));
    if (!componentAvailable) return nullptr;
    auto cell = std::make_unique<FakeCellHost>(*this, rect);
    host = cell.get();
    component = &cell->component;
    return cell;
}

// Unlike panes, which keeps only the latest text, this returns every text the pane received, in
// order. rfind with position 0 tests for the prefix at the start of a line.
std::vector<std::string> FakeWindow::Panes(int paneId) const {
    std::vector<std::string> texts;
    const std::string prefix = "pane " + std::to_string(paneId) + " ";
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) texts.push_back(line.substr(prefix.size()));
    return texts;
}

// mkdtemp fills in the XXXXXX in place; when it fails the path stays empty.
TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "viewercore-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
}
// Owner permissions are restored first so that a folder a test made unwritable can still be
// removed. Errors are caught in ec and not reported.
TempFolder::~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// For example, count "2", name "cd.jpg" and pages x and y give
// "n=2&name=cd.jpg&v=1&0|1|x\r\n1|1|y\r\n". The count is passed as text so tests can announce any
// number, independent of the page list.
std::string MakeAnswer(const std::string& count, const std::string& name,
                       const std::vector<std::string>& pages) {
    std::string answer = "n=" + count + "&name=" + name + "&v=1&";
    for (size_t i = 0; i < pages.size(); ++i)
        answer += std::to_string(i) + "|" + std::to_string(pages[i].size()) + "|" + pages[i] + "\r\n";
    return answer;
}

void WritePictureFile(const std::string& path, int width, int height, int bits, int value) {
    WriteFile(path, "DIB " + std::to_string(width) + " " + std::to_string(height) + " " +
                        std::to_string(bits) + " " + std::to_string(value));
}

// Reads the "DIB width height bits value" text that WritePictureFile writes, and returns null for
// other content. Every pixel byte past the palette gets the same value; for 1-bit pictures any
// nonzero value sets all bits.
static FolioHandle LoadPictureFile(const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::string magic;
    int width = 0, height = 0, bits = 0, value = 0;
    if (!(in >> magic >> width >> height >> bits >> value) || magic != "DIB") return nullptr;
    FolioHandle dib = dib::Create(width, height, bits);
    if (dib == nullptr) return nullptr;
    HandleLock lock(dib);
    dib::SetGrayPalette(lock.data(), bits);
    unsigned char fill = bits == 1 ? (value ? 0xFF : 0x00) : static_cast<unsigned char>(value);
    const size_t pixels = dib::PixelOffset(bits);
    if (lock.size() > pixels) std::memset(lock.data() + pixels, fill, lock.size() - pixels);
    return dib;
}

// Nearest neighbour for 24-bit pictures; null for the rest.
static FolioHandle Resample(FolioHandle source, int width, int height) {
    HandleLock in(source);
    auto header = dib::CheckedHeader(in.data(), in.size());
    // Only 24-bit sources and a positive target size are resampled.
    if (!header || header->bitCount != 24 || width <= 0 || height <= 0) return nullptr;
    FolioHandle out = dib::Create(width, height, 24);
    HandleLock o(out);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The integer division picks the source pixel at or before the scaled position; for
            // example, a width of 4 scaled to 2 maps x = 1 to sx = 2.
            int sx = x * header->width / width, sy = y * header->height / height;
            std::memcpy(o.data() + dib::RowOffset(24, width, y) + 3 * x,
                        in.data() + dib::RowOffset(24, header->width, sy) + 3 * sx, 3);
        }
    return out;
}

// The lambdas capture this, so the FakeLibraries object must outlive the returned set. decrypt
// copies the file and returns 0, or -102 for a source listed in failDecrypt, or -103 when the copy
// fails. save writes a one-line summary, records the path and returns 1; it returns 0 when
// failSave is set, the header is bad or the file cannot be opened.
ImageLibraries FakeLibraries::Make() {
    ImageLibraries libs;
    libs.decrypt = [this](const std::string& source, const std::string& target) -> long {
        if (failDecrypt.count(source)) return -102;
        std::error_code ec;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        return ec ? -103 : 0;
    };
    libs.load = [](const std::string& path) { return LoadPictureFile(path); };
    libs.save = [this](FolioHandle dib, const std::string& path, const SaveOptions& options) {
        HandleLock lock(dib);
        auto header = dib::CheckedHeader(lock.data(), lock.size());
        if (failSave || !header) return 0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return 0;
        out << "saved " << header->width << "x" << header->height << "x" << header->bitCount << " type"
            << options.fileType << " q" << options.jpegQuality;
        saved.push_back(path);
        return 1;
    };
    libs.resample = [](FolioHandle dib, int width, int height, int) { return Resample(dib, width, height); };
    return libs;
}

Rig::Rig(bool withLibraries) {
    ViewerSettings settings;
    settings.moduleFolder = module.path();
    settings.defaultServerUrl = "http://images.example/folio";
    settings.dialogDefaultServerUrl = "http://dialog.example/folio";
    // Each read returns the current tick count and then adds 1234, so successive reads differ by a
    // known amount.
    settings.tickCount = [this] {
        uint32_t now = ticks;
        ticks += 1234;
        return now;
    };
    if (withLibraries) settings.libraries = libraries.Make();
    viewer = std::make_unique<ViewerWindow>(window, fetch, shell, settings);
}

// OnDestroy runs before the viewer is destroyed, for the rig's only viewer.
Rig::~Rig() {
    if (viewer) viewer->OnDestroy();
}

// The answer is written to answer.bin in the module folder, and fetch is pointed at it, before
// LoadDocument runs.
void Rig::Load(const std::string& answer, const std::string& argument) {
    const std::string path = module / "answer.bin";
    WriteFile(path, answer);
    fetch.answerPath = path;
    viewer->LoadDocument(argument);
}

// The calls are moved out and the member is cleared, because a moved-from vector is only left
// valid, not guaranteed empty. Without a component the result is empty.
std::vector<std::string> Rig::TakeCalls() {
    if (window.component == nullptr) return {};
    std::vector<std::string> calls = std::move(window.component->calls);
    window.component->calls.clear();
    return calls;
}

}  // namespace folio::viewer::testing
