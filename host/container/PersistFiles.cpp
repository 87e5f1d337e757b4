// Streams, storages and the three persistence files with their strict readers.
#include "host/container/PersistFiles.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/com/ComError.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComString.h"
#include "platform/fs/SafeFile.h"
#include "platform/registry/Registry.h"

namespace {

// The first line of every storage text; StorageFromText refuses a text whose first line differs
// with STG_E_INVALIDHEADER.
constexpr std::string_view kStorageSignature = "TESSALY-STORAGE 1";
constexpr std::string_view kBagSignature = "TESSALY-BAG 1";

// A TFileResult built from {} is success (callers test it with if (r)); this builds a failure
// carrying the HRESULT and its one-line message.
TFileResult Failure(HRESULT code, std::string message) { return {code, std::move(message)}; }

// Succeeds only when the whole text is one number of type T: empty text, trailing characters
// ("12x") or a value out of range (I2 "40000") all give false, so a bad field can never be
// half-read.
template <class T>
bool Number(std::string_view text, T& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads at most kMaxPersistFile bytes and maps the reader's status to a storage code: a missing
// file gives STG_E_FILENOTFOUND, a path that is not a regular file STG_E_ACCESSDENIED, and any
// other failure STG_E_READFAULT.
TFileResult ReadFile(const std::filesystem::path& path, std::string& out) {
    const tessaly::fs::ReadResult read =
        tessaly::fs::ReadRegularFile(path, out, {.MaxBytes = kMaxPersistFile});
    if (read) return {};
    const HRESULT code = read.Status == tessaly::fs::ReadStatus::Missing ? STG_E_FILENOTFOUND
                         : read.Status == tessaly::fs::ReadStatus::NotRegular
                             ? STG_E_ACCESSDENIED
                             : STG_E_READFAULT;
    return Failure(code, read.Message);
}

// A user's state file: written through a link to the file it names, refused when read-only,
// never half-written (see SafeFile). A killed save's temporary is left alone: the folder is the
// user's, no lock binds every writer of the file, and the temporary may be another save's in
// progress.
TFileResult WriteFile(const std::filesystem::path& path, const std::string& text) {
    try {
        tessaly::fs::WriteFile(path, text, {.FollowLink = true, .RefuseReadOnly = true});
    } catch (const tessaly::fs::FileError& e) {
        // Permission and read-only file system errors become STG_E_ACCESSDENIED, so callers can
        // tell a refusal from a failed write (STG_E_WRITEFAULT).
        return Failure(e.Code == EACCES || e.Code == EPERM || e.Code == EROFS ? STG_E_ACCESSDENIED
                                                                               : STG_E_WRITEFAULT,
                       e.what());
    }
    return {};
}

// Lines of a text; the last must end with "\n" too.
class TLines {
public:
    // No counts the lines and byte blocks taken so far, so LineNo() right after Next gives the
    // 1-based number of the line just read; messages use it.
    explicit TLines(std::string_view text) : Text(text) {}
    bool Next(std::string_view& line) {
        std::size_t end = Text.find('\n', Pos);
        // A final line without its "\n" is not returned, so a text cut off mid-line reads as one
        // that ends before "end".
        if (end == std::string_view::npos) return false;
        line = Text.substr(Pos, end - Pos);
        Pos = end + 1;
        ++No;
        return true;
    }
    // Takes n raw bytes and the "\n" after them.
    bool Bytes(std::size_t n, std::string& out) {
        // The first test runs before n + 1 is formed, so a huge n cannot wrap around; the block
        // must be followed by "\n". Example: 5 bytes left and n = 4 passes only when the fifth
        // byte is "\n". Because the length comes first, the block itself may hold any bytes,
        // newlines included.
        if (n > Text.size() - Pos || n + 1 > Text.size() - Pos || Text[Pos + n] != '\n')
            return false;
        out.assign(Text.substr(Pos, n));
        Pos += n + 1;
        ++No;
        return true;
    }
    // Used after "end" to refuse any text that follows it.
    bool AtEnd() const { return Pos == Text.size(); }
    std::size_t LineNo() const { return No; }

private:
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t No = 0;
};

// One to 64 ASCII letters, digits or underscores: with no blank or newline allowed, a "stream NAME
// SIZE" line splits at its first blank and a name never breaks a line.
bool ValidStreamName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

}  // namespace

// ---- stream ----

ComPtr<TMemoryStream> TMemoryStream::Create(std::string text) {
    // A writable stream over a buffer of its own, with nothing to run when it goes away.
    return Over(std::make_shared<std::string>(std::move(text)), nullptr, true);
}

// The buffer is shared, not copied: a storage's stream writes straight into the storage's item.
// onClose runs in the destructor, once the last reference is dropped.
ComPtr<TMemoryStream> TMemoryStream::Over(std::shared_ptr<std::string> bytes,
                                          std::function<void()> onClose, bool writable) {
    ComPtr<TMemoryStream> s(new TMemoryStream());
    s->Bytes = std::move(bytes);
    s->OnClose = std::move(onClose);
    s->Writable = writable;
    return s;
}

TMemoryStream::~TMemoryStream() {
    if (OnClose) OnClose();
}

// Position may lie past the end after a Seek; then nothing is left, zero bytes are read and the
// call still succeeds. n never exceeds size, so the cast cannot lose bits.
HRESULT TMemoryStream::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
    if (!buffer && size) return E_POINTER;
    std::uint64_t left = Position < Bytes->size() ? Bytes->size() - Position : 0;
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, size));
    if (n) std::memcpy(buffer, Bytes->data() + Position, n);
    Position += n;
    if (read) *read = n;
    return S_OK;
}

// A write past the end grows the buffer and the gap reads as zero bytes. Example: 10 bytes, Seek
// to 20, write 2 gives 22 bytes with bytes 10 to 19 zero. The total is capped at kMaxPersistFile
// so the saved file stays readable.
HRESULT TMemoryStream::Write(const void* buffer, std::uint32_t size, std::uint32_t* written) {
    if (!buffer && size) return E_POINTER;
    if (!Writable) return STG_E_ACCESSDENIED;
    if (Position + size > kMaxPersistFile) return STG_E_WRITEFAULT;
    if (Bytes->size() < Position + size) Bytes->resize(Position + size);
    if (size) std::memcpy(Bytes->data() + Position, buffer, size);
    Position += size;
    if (written) *written = size;
    return S_OK;
}

// An unknown origin gives base -1 and so E_INVALIDARG, as does any target before the start; a
// target past the end is allowed and handled by Read and Write.
HRESULT TMemoryStream::Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) {
    std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(Position)
                        : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(Bytes->size())
                                                    : -1;
    if (base < 0 || base + move < 0) return E_INVALIDARG;
    Position = static_cast<std::uint64_t>(base + move);
    if (position) *position = Position;
    return S_OK;
}

// The whole buffer is saved whatever the stream's position is.
TFileResult SaveStreamFile(const std::filesystem::path& path, const TMemoryStream& stream) {
    return WriteFile(path, stream.Text());
}

// out is set only on success; the new stream starts at position 0 and is writable.
TFileResult LoadStreamFile(const std::filesystem::path& path, ComPtr<TMemoryStream>& out) {
    std::string text;
    TFileResult r = ReadFile(path, text);
    if (r) out = TMemoryStream::Create(std::move(text));
    return r;
}

// ---- storage ----

ComPtr<TMemoryStorage> TMemoryStorage::Create() { return ComPtr<TMemoryStorage>(new TMemoryStorage()); }

// An exact, case-sensitive match by name, in the order the streams were added.
TMemoryStorage::TItem* TMemoryStorage::FindItem(std::string_view name) {
    for (TItem& i : Streams)
        if (i.Name == name) return &i;
    return nullptr;
}

void TMemoryStorage::Add(std::string name, std::string bytes) {
    Streams.push_back({std::move(name), std::make_shared<std::string>(std::move(bytes)), false});
}

// An existing name is replaced only with STGM_CREATE and only while no stream on it is open.
// Replacing gives the item a fresh empty buffer. Example: "Data" with 100 bytes, created again
// with STGM_CREATE, reads as empty. The close callback holds self, so the storage lives as long as
// any of its streams, and it finds the item again by name when the stream goes away.
HRESULT TMemoryStorage::CreateStream(const OLECHAR* name, std::uint32_t mode, IStream** out) {
    if (!name || !out) return E_POINTER;
    *out = nullptr;
    std::string key = Utf8FromUtf16(std::u16string_view(name));
    if (!ValidStreamName(key)) return STG_E_INVALIDNAME;
    TItem* item = FindItem(key);
    if (item && !(mode & STGM_CREATE)) return STG_E_ACCESSDENIED;
    if (item && item->Open) return STG_E_ACCESSDENIED;
    if (!item) {
        Add(key, {});
        item = &Streams.back();
    }
    item->Bytes = std::make_shared<std::string>();
    item->Open = true;
    ComPtr<TMemoryStorage> self(this);
    auto stream = TMemoryStream::Over(item->Bytes, [self, key] {
        if (TItem* i = self->FindItem(key)) i->Open = false;
    }, true);
    *out = stream.Detach();
    return S_OK;
}

// Unlike CreateStream, the name is not checked for form: a name that cannot be stored is simply
// not found. One stream per item at a time; without a write bit in mode the stream refuses writes.
HRESULT TMemoryStorage::OpenStream(const OLECHAR* name, std::uint32_t mode, IStream** out) {
    if (!name || !out) return E_POINTER;
    *out = nullptr;
    std::string key = Utf8FromUtf16(std::u16string_view(name));
    TItem* item = FindItem(key);
    if (!item) return STG_E_FILENOTFOUND;
    if (item->Open) return STG_E_ACCESSDENIED;
    item->Open = true;
    ComPtr<TMemoryStorage> self(this);
    bool writable = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
    auto stream = TMemoryStream::Over(item->Bytes, [self, key] {
        if (TItem* i = self->FindItem(key)) i->Open = false;
    }, writable);
    *out = stream.Detach();
    return S_OK;
}

// Format: the signature line, then per stream "stream NAME SIZE", the raw bytes and a "\n", then
// "end". Example: a stream A holding "hi" adds "stream A 2\nhi\n".
std::string StorageToText(const TMemoryStorage& storage) {
    std::string out = std::string(kStorageSignature) + "\n";
    for (const auto& item : storage.Items())
        out += "stream " + item.Name + " " + std::to_string(item.Bytes->size()) + "\n" +
               *item.Bytes + "\n";
    return out + "end\n";
}

// Strict reader of StorageToText's format: every failure names its line, and out is changed only
// when the whole text, up to and including "end", was read.
TFileResult StorageFromText(std::string_view text, ComPtr<TMemoryStorage>& out) {
    TLines lines(text);
    std::string_view line;
    if (!lines.Next(line) || line != kStorageSignature)
        return Failure(STG_E_INVALIDHEADER, "the storage has no signature");
    auto storage = TMemoryStorage::Create();
    for (;;) {
        if (!lines.Next(line)) return Failure(STG_E_READFAULT, "the storage ends before \"end\"");
        if (line == "end") break;
        std::string at = "storage line " + std::to_string(lines.LineNo());
        // A prefix test: the line must begin with "stream ".
        if (line.rfind("stream ", 0) != 0) return Failure(STG_E_DOCFILECORRUPT, at + " is no stream");
        std::string_view rest = line.substr(7);
        std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) return Failure(STG_E_DOCFILECORRUPT, at + " has no size");
        std::string name(rest.substr(0, blank));
        std::size_t size = 0;
        if (!ValidStreamName(name)) return Failure(STG_E_INVALIDNAME, at + ": a bad stream name");
        if (!Number(rest.substr(blank + 1), size)) return Failure(STG_E_DOCFILECORRUPT, at + ": a bad size");
        // Names here are compared exactly, so "A" and "a" are two streams (the bag's keys, by
        // contrast, ignore ASCII case).
        for (const auto& item : storage->Items())
            if (item.Name == name) return Failure(STG_E_DOCFILECORRUPT, at + ": a second \"" + name + "\"");
        std::string bytes;
        if (!lines.Bytes(size, bytes)) return Failure(STG_E_READFAULT, at + ": the stream is cut off");
        storage->Add(std::move(name), std::move(bytes));
    }
    if (!lines.AtEnd()) return Failure(STG_E_DOCFILECORRUPT, "text follows the storage's \"end\"");
    out = storage;
    return {};
}

TFileResult SaveStorageFile(const std::filesystem::path& path, const TMemoryStorage& storage) {
    return WriteFile(path, StorageToText(storage));
}

// A read failure is returned as it is; otherwise the parse decides.
TFileResult LoadStorageFile(const std::filesystem::path& path, ComPtr<TMemoryStorage>& out) {
    std::string text;
    TFileResult r = ReadFile(path, text);
    return r ? StorageFromText(text, out) : r;
}

// ---- property bag ----

namespace {

// Each level is indented two more spaces than its parent, and a nested object's closing "end"
// carries the nested level's indentation, as TBagReader expects at depth + 1. Example: "Font =
// OBJECT {...}", then "  Size = I4 10", then "  end".
void WriteBag(const TMemoryPropertyBag& bag, int depth, std::string& out) {
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (const auto& e : bag.Entries()) {
        out += indent + e.Name + " = ";
        if (e.IsObject()) {
            out += "OBJECT " + GuidToString(e.Clsid) + "\n";
            WriteBag(*e.Nested.Get(), depth + 1, out);
            out += indent + "  end\n";
            continue;
        }
        const VARIANT& v = e.Value;
        char buf[64];
        switch (v.vt) {
            case VT_EMPTY: out += "EMPTY"; break;
            case VT_NULL: out += "NULL"; break;
            case VT_I2: out += "I2 " + std::to_string(v.iVal); break;
            case VT_I4: out += "I4 " + std::to_string(v.lVal); break;
            case VT_UI4: out += "UI4 " + std::to_string(v.ulVal); break;
            // VARIANT_TRUE is -1, so a true value is written as "BOOL -1", one of the two forms
            // the reader accepts.
            case VT_BOOL: out += "BOOL " + std::to_string(v.boolVal); break;
            case VT_R8:
                // Seventeen significant digits are enough for any double to read back as the same
                // value.
                std::snprintf(buf, sizeof buf, "R8 %.17g", v.dblVal);
                out += buf;
                break;
            case VT_BSTR: out += "BSTR " + QuoteText(Utf8FromBstr(v.bstrVal)); break;
            default:
                // Any other type throws; SaveBagFile turns the throw into a result, and since this
                // happens before anything is written, the file on disk is left as it was.
                throw EOleSysError(DISP_E_BADVARTYPE,
                                   "The bag file cannot keep the type of \"" + e.Name + "\"");
        }
        out += "\n";
    }
}

// One TLines is shared by every level of the recursion, so a nested bag takes its lines in order
// and hands back to its parent just after its "end". Maker is given to every nested bag, and
// OwnerClass is the class whose objects no entry may hold.
struct TBagReader {
    TLines Lines;
    TMemoryPropertyBag::TObjectMaker Maker;
    const CLSID* OwnerClass = nullptr;

    TFileResult Read(TMemoryPropertyBag& bag, int depth) {
        std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        std::string_view line;
        // The keys of this level as the bag finds them (ignoring ASCII case): a repeated one is
        // found in one step, so a bag of many keys reads in time proportional to its size.
        std::unordered_set<std::string> keys;
        for (;;) {
            if (!Lines.Next(line)) return Failure(STG_E_READFAULT, "the bag ends before \"end\"");
            std::string at = "bag line " + std::to_string(Lines.LineNo());
            // The line must begin with exactly this level's indentation and no extra blank, so a
            // line indented for a deeper or shallower level is refused, not silently moved.
            if (line.substr(0, indent.size()) != indent || (line.size() > indent.size() && line[indent.size()] == ' '))
                return Failure(STG_E_DOCFILECORRUPT, at + " is not indented for its level");
            line.remove_prefix(indent.size());
            // An "end" at this indentation closes this level; at depth 0 it closes the whole bag.
            if (line == "end") return {};
            std::size_t eq = line.find(" = ");
            // eq == 0 would mean an empty key.
            if (eq == std::string_view::npos || eq == 0)
                return Failure(STG_E_DOCFILECORRUPT, at + " has no key and value");
            TMemoryPropertyBag::TEntry entry;
            entry.Name = std::string(line.substr(0, eq));
            entry.Line = Lines.LineNo();
            // Only ASCII A to Z are folded, so "Width" and "WIDTH" count as the same key and the
            // second is refused.
            std::string folded = entry.Name;
            for (char& c : folded)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (!keys.insert(std::move(folded)).second)
                return Failure(STG_E_DOCFILECORRUPT, at + ": the key \"" + entry.Name + "\" twice");
            std::string_view value = line.substr(eq + 3);
            // The type runs up to the first blank and the argument is the rest; EMPTY and NULL
            // must have no argument at all.
            std::size_t blank = value.find(' ');
            std::string_view type = value.substr(0, blank);
            std::string_view arg = blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
            auto bad = [&] { return Failure(DISP_E_TYPEMISMATCH, at + ": a bad " + std::string(type) + " value"); };
            VARIANT& v = entry.Value;
            if (type == "OBJECT") {
                auto clsid = GuidFromString(arg);
                if (!clsid) return bad();
                if (OwnerClass && *clsid == *OwnerClass)
                    return Failure(E_INVALIDARG, at + ": the object \"" + entry.Name +
                                                     "\" is of the bag's own class " +
                                                     GuidToString(*clsid) + ", which it cannot hold");
                // The nested bag is read at depth + 1, which must stay below kMaxBagDepth; this
                // bounds the recursion however deep the file nests.
                if (depth + 1 >= kMaxBagDepth) return Failure(STG_E_DOCFILECORRUPT, at + ": objects nest too deep");
                entry.Clsid = *clsid;
                entry.Nested = TMemoryPropertyBag::Create();
                entry.Nested->Maker = Maker;
                TFileResult r = Read(*entry.Nested.Get(), depth + 1);
                if (!r) return r;
            } else if (type == "EMPTY" && blank == std::string_view::npos) {
                v.vt = VT_EMPTY;
            } else if (type == "NULL" && blank == std::string_view::npos) {
                v.vt = VT_NULL;
            } else if (type == "I2") {
                if (!Number(arg, v.iVal)) return bad();
                v.vt = VT_I2;
            } else if (type == "I4") {
                if (!Number(arg, v.lVal)) return bad();
                v.vt = VT_I4;
            } else if (type == "UI4") {
                if (!Number(arg, v.ulVal)) return bad();
                v.vt = VT_UI4;
            } else if (type == "BOOL") {
                // Only the two forms WriteBag produces are accepted.
                if (arg != "-1" && arg != "0") return bad();
                v.vt = VT_BOOL;
                v.boolVal = arg == "-1" ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (type == "R8") {
                double d = 0;
                if (!Number(arg, d)) return bad();
                v.vt = VT_R8;
                v.dblVal = d;
            } else if (type == "BSTR") {
                std::string s;
                if (UnquoteText(arg, s)) return bad();
                v.vt = VT_BSTR;
                v.bstrVal = BstrFromUtf8(s);
            } else {
                return Failure(DISP_E_BADVARTYPE, at + ": unknown type \"" + std::string(type) + "\"");
            }
            // Entries are kept in file order, each with the line it came from.
            bag.Append(std::move(entry));
        }
    }
};

}  // namespace

// The signature line, the entries, then a closing "end" at depth 0.
std::string BagToText(const TMemoryPropertyBag& bag) {
    std::string out = std::string(kBagSignature) + "\n";
    WriteBag(bag, 0, out);
    return out + "end\n";
}

// out is set only when the whole text, including the final "end" and nothing after it, was read.
// The top bag gets maker as well as the nested ones.
TFileResult BagFromText(std::string_view text, ComPtr<TMemoryPropertyBag>& out,
                        TMemoryPropertyBag::TObjectMaker maker, const CLSID* ownerClass) {
    TBagReader reader{TLines(text), maker, ownerClass};
    std::string_view line;
    if (!reader.Lines.Next(line) || line != kBagSignature)
        return Failure(STG_E_INVALIDHEADER, "the bag has no signature");
    auto bag = TMemoryPropertyBag::Create();
    bag->Maker = maker;
    TFileResult r = reader.Read(*bag.Get(), 0);
    if (!r) return r;
    if (!reader.Lines.AtEnd()) return Failure(STG_E_DOCFILECORRUPT, "text follows the bag's \"end\"");
    out = bag;
    return {};
}

// EOleSysError from WriteBag (a value type the file cannot keep) becomes a failed result with its
// code, so this call does not throw for that case.
TFileResult SaveBagFile(const std::filesystem::path& path, const TMemoryPropertyBag& bag) {
    try {
        return WriteFile(path, BagToText(bag));
    } catch (const EOleSysError& e) {
        return Failure(e.ErrorCode, e.what());
    }
}

TFileResult LoadBagFile(const std::filesystem::path& path, ComPtr<TMemoryPropertyBag>& out,
                        TMemoryPropertyBag::TObjectMaker maker, const CLSID* ownerClass) {
    std::string text;
    TFileResult r = ReadFile(path, text);
    return r ? BagFromText(text, out, std::move(maker), ownerClass) : r;
}

// Creates a bag's nested objects. The registry is tried first, and any answer other than
// REGDB_E_CLASSNOTREG, success or failure, is returned as it is.
TMemoryPropertyBag::TObjectMaker ModuleObjectMaker(CLSID controlClass) {
    return [controlClass](REFCLSID clsid, IPersistPropertyBag** out) -> HRESULT {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                      IPersistPropertyBag::Iid, reinterpret_cast<void**>(out));
        if (hr != REGDB_E_CLASSNOTREG) return hr;
        // Not registered: ask the module that serves the control, which may serve the
        // class for its own use.
        namespace reg = tessaly::registry;
        // The default value of the control class's InprocServer32 key names the control's module;
        // when it is missing or the module does not load, the original REGDB_E_CLASSNOTREG is
        // returned.
        auto path = reg::Registry().GetString(
            reg::Root::ClassesRoot, "CLSID\\" + GuidToString(controlClass) + "\\InprocServer32", "");
        if (!path) return hr;
        const TServerModule* module = nullptr;
        if (FAILED(CoLoadServerModule(*path, &module)) || !module->DllGetClassObject) return hr;
        ComPtr<IClassFactory> factory;
        // From here on, the module's own error is returned, not "class not registered".
        HRESULT got = module->DllGetClassObject(clsid, IClassFactory::Iid, factory.OutVoid());
        if (FAILED(got)) return got;
        return factory->CreateInstance(nullptr, IPersistPropertyBag::Iid,
                                       reinterpret_cast<void**>(out));
    };
}
