// Shared pieces of the COM tests: a fixture that checks every object was released, a
// temporary registry folder, and a compact text form of VARIANTs for tables of cases.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"

// "I4:5", "BOOL:-1", "BSTR:text", "R8:2.5", "EMPTY".
inline std::string Show(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY: return "EMPTY";
        case VT_NULL: return "NULL";
        case VT_I2: return "I2:" + std::to_string(v.iVal);
        case VT_I4: return "I4:" + std::to_string(v.lVal);
        case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
        case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
        case VT_BSTR: return "BSTR:" + Utf8FromBstr(v.bstrVal);
        case VT_ERROR: return "ERROR:" + HResultText(v.scode);
        case VT_R8: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "R8:%g", v.dblVal);
            return buf;
        }
        default: return VarTypeName(v.vt);
    }
}

// Every test ends with no live object of any module and an empty error slot.
class TComTest : public ::testing::Test {
protected:
    void TearDown() override {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK) info->Release();
        EXPECT_EQ(ComLiveObjectCount(), 0) << "objects left alive by the test";
    }
};

// A fresh registry store for the test, through $TESSALY_REGISTRY_DIR.
class TTempRegistry {
public:
    TTempRegistry() {
        char tmpl[] = "/tmp/tessaly-com-registry-XXXXXX";
        Dir = mkdtemp(tmpl);
        const char* old = getenv("TESSALY_REGISTRY_DIR");
        if (old) Saved = old, HadOld = true;
        setenv("TESSALY_REGISTRY_DIR", Dir.c_str(), 1);
    }
    ~TTempRegistry() {
        if (HadOld)
            setenv("TESSALY_REGISTRY_DIR", Saved.c_str(), 1);
        else
            unsetenv("TESSALY_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    std::filesystem::path Dir;

private:
    std::string Saved;
    bool HadOld = false;
};
