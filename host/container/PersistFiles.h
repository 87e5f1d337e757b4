// What the container keeps a control's persisted state in: a stream in memory (IStream), a
// storage of named streams (IStorage), and the three files a host writes them to. The files
// are UTF-8 text with a versioned signature line and strict readers (a damaged file gives an
// error code and a message, never a half-filled object):
//
//   stream file   the stream's bytes as they are
//   storage file  TESSALY-STORAGE 1 / "stream <name> <size>" + the bytes + "\n" ... / end
//   bag file      TESSALY-BAG 1 / "<key> = <TYPE> <value>" per entry, in order; an object
//                 entry is "<key> = OBJECT {clsid}" followed by its own entries indented by
//                 two more blanks and its own "end" / end
//
// The bag keeps each VARIANT type (EMPTY, NULL, I2, I4, UI4, R8, BOOL, BSTR). Strings are
// quoted with \\ \' \n \r \t \xHH escapes. Objects nest at most kMaxBagDepth deep.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/ComPropertyBag.h"

constexpr int kMaxBagDepth = 8;
constexpr std::uintmax_t kMaxPersistFile = 64u << 20;

class TMemoryStream final : public TComImpl<IStream> {
public:
    static ComPtr<TMemoryStream> Create(std::string text = {});
    // A stream over shared bytes (a storage's); onClose runs when the last reference goes.
    static ComPtr<TMemoryStream> Over(std::shared_ptr<std::string> bytes,
                                      std::function<void()> onClose, bool writable);
    ~TMemoryStream() override;

    HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* read) override;
    HRESULT Write(const void* buffer, std::uint32_t size, std::uint32_t* written) override;
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override;

    const std::string& Text() const { return *Bytes; }

private:
    TMemoryStream() : TComImpl(nullptr) {}
    std::shared_ptr<std::string> Bytes;
    std::uint64_t Position = 0;
    std::function<void()> OnClose;
    bool Writable = true;
};

// Named streams in the order they were first created. Each stream opens exclusively: a
// second open of a name already open gives STG_E_ACCESSDENIED.
class TMemoryStorage final : public TComImpl<IStorage> {
public:
    static ComPtr<TMemoryStorage> Create();

    // STGM_CREATE replaces an existing stream; without it an existing name is an error.
    HRESULT CreateStream(const OLECHAR* name, std::uint32_t mode, IStream** out) override;
    // STG_E_FILENOTFOUND for a name the storage does not hold.
    HRESULT OpenStream(const OLECHAR* name, std::uint32_t mode, IStream** out) override;

    struct TItem {
        std::string Name;
        std::shared_ptr<std::string> Bytes;
        bool Open = false;
    };
    const std::vector<TItem>& Items() const { return Streams; }
    // For the file reader: adds a stream (names must be new).
    void Add(std::string name, std::string bytes);

private:
    TMemoryStorage() : TComImpl(nullptr) {}
    TItem* FindItem(std::string_view name);
    std::vector<TItem> Streams;
};

// Results of the readers: the code and, on failure, what was wrong.
struct TFileResult {
    HRESULT Code = S_OK;
    std::string Message;
    explicit operator bool() const { return SUCCEEDED(Code); }
};

TFileResult SaveStreamFile(const std::filesystem::path& path, const TMemoryStream& stream);
TFileResult LoadStreamFile(const std::filesystem::path& path, ComPtr<TMemoryStream>& out);

std::string StorageToText(const TMemoryStorage& storage);
TFileResult StorageFromText(std::string_view text, ComPtr<TMemoryStorage>& out);
TFileResult SaveStorageFile(const std::filesystem::path& path, const TMemoryStorage& storage);
TFileResult LoadStorageFile(const std::filesystem::path& path, ComPtr<TMemoryStorage>& out);

std::string BagToText(const TMemoryPropertyBag& bag);
// The bag and its nested bags get maker for re-creating objects. ownerClass names the class of
// the object the bag belongs to: a nested object of that class (a control inside a control's
// state) is refused with the line it stands on.
TFileResult BagFromText(std::string_view text, ComPtr<TMemoryPropertyBag>& out,
                        TMemoryPropertyBag::TObjectMaker maker = nullptr,
                        const CLSID* ownerClass = nullptr);
TFileResult SaveBagFile(const std::filesystem::path& path, const TMemoryPropertyBag& bag);
TFileResult LoadBagFile(const std::filesystem::path& path, ComPtr<TMemoryPropertyBag>& out,
                        TMemoryPropertyBag::TObjectMaker maker = nullptr,
                        const CLSID* ownerClass = nullptr);

// The container's way to re-create a stored object: through the registry, and for a class
// the registry does not know (internal classes), through the class object of the module
// that serves controlClass.
TMemoryPropertyBag::TObjectMaker ModuleObjectMaker(CLSID controlClass);
