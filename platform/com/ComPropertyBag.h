// A property bag in memory: ordered keys (found ignoring ASCII case, kept as first written)
// with VARIANT values. An object value is saved through its IPersistPropertyBag, with its
// class identifier, into a nested bag, and re-created through the loader when it is read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"

class TMemoryPropertyBag final : public TComImpl<IPropertyBag> {
public:
    struct TEntry {
        std::string Name;
        TVariant Value;                    // plain values
        CLSID Clsid{};                     // object values: the class to re-create
        ComPtr<TMemoryPropertyBag> Nested;  // object values: their saved properties
        std::size_t Line = 0;              // where a file reader found it (0: not from a file)
        bool IsObject() const { return static_cast<bool>(Nested); }
    };

    TMemoryPropertyBag() : TComImpl(nullptr) {}
    // A new bag held by the returned pointer.
    static ComPtr<TMemoryPropertyBag> Create();

    // Missing key: E_INVALIDARG (logged to log when given). var->vt on entry names the wanted
    // type (VT_EMPTY: as stored); a value that cannot take it gives the coercion's code. An
    // object is loaded with a log that names its errors "<key>.<property>", so the caller can
    // tell which nested value was meant.
    HRESULT Read(const OLECHAR* name, VARIANT* var, IErrorLog* log) override;
    // Replaces an existing key in place. An object without IPersistPropertyBag gives
    // E_INVALIDARG; its own failure to save is returned.
    HRESULT Write(const OLECHAR* name, VARIANT* var) override;

    // How an object value is re-created when it is read (null: CoCreateInstance through the
    // registry). A bag passes its maker on to the nested bags it makes when writing.
    using TObjectMaker = std::function<HRESULT(REFCLSID clsid, IPersistPropertyBag** out)>;
    TObjectMaker Maker;

    // Adds an entry as a file reader found it (no check of the name against existing keys).
    void Append(TEntry entry) { Items.push_back(std::move(entry)); }

    const std::vector<TEntry>& Entries() const { return Items; }
    const TEntry* FindEntry(std::string_view name) const;
    // The entry a dotted name as the log gives it ("SQLFormatMain.IndentGlobal") stands for.
    const TEntry* FindPath(std::string_view path) const;
    std::vector<std::string> Keys() const;
    void Clear() { Items.clear(); }

private:
    TEntry* FindMutable(std::string_view name);
    std::vector<TEntry> Items;
};
