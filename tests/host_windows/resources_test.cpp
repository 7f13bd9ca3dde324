// Checks the resources built into lumaret.exe (its path is the only argument): the icon group,
// the manifest and the version block. Prints one line per failed check; exits non-zero on any.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Counts failed checks across all three check groups; the process exit code depends only on
// whether this stays 0.
int failures = 0;

// A failed check prints its description and counts it, but never stops the run, so one run reports
// every failure.
void Check(bool condition, const std::string& what) {
    if (!condition) {
        std::printf("FAIL %s\n", what.c_str());
        ++failures;
    }
}

#pragma pack(push, 2)
// Packing at 2 gives the on-disk layout of an icon group entry: 1+1+1+1+2+2+4+2 = 14 bytes, with
// the last field a resource id rather than a file offset. IconDirectory is 6 bytes.
struct IconDirectoryEntry {
    BYTE width;
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes_in_resource;
    WORD id;
};
struct IconDirectory {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// A missing resource and a resource that cannot be locked both give an empty string, which callers
// treat as absent.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC resource = ::FindResourceW(module, name, type);
    if (resource == nullptr) {
        return {};
    }
    HGLOBAL loaded = ::LoadResource(module, resource);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return data != nullptr ? std::string(data, ::SizeofResource(module, resource)) : std::string();
}

void CheckIcon(HMODULE module) {
    // Group 101 is expected to hold six entries, one per size.
    const std::string group = ResourceBytes(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    Check(group.size() >= sizeof(IconDirectory), "icon group 101 exists");
    if (group.size() < sizeof(IconDirectory)) {
        return;
    }
    const auto* directory = reinterpret_cast<const IconDirectory*>(group.data());
    Check(directory->count == 6,
          "icon group 101 has six sizes (has " + std::to_string(directory->count) + ")");
    // Entries are read only if the bytes hold all of them; for count 6 that needs 6 + 6 × 14 = 90
    // bytes.
    if (group.size() < sizeof(IconDirectory) + directory->count * sizeof(IconDirectoryEntry)) {
        Check(false, "icon group 101 is complete");
        return;
    }
    const auto* entries = reinterpret_cast<const IconDirectoryEntry*>(group.data() + sizeof(IconDirectory));
    std::set<int> sizes;
    for (WORD i = 0; i < directory->count; ++i) {
        // In an icon directory, a width of 0 stands for 256.
        sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
    }
    // Sizes are compared as a set, so six entries with a repeated size collapse to fewer elements
    // and fail.
    Check(sizes == std::set<int>{16, 24, 32, 48, 64, 256}, "icon sizes are 16, 24, 32, 48, 64 and 256");
}

void CheckManifest(HMODULE module) {
    // The check searches the manifest's raw bytes for substrings and does not parse the XML, so
    // the exact spelling and quoting of each attribute matter.
    const std::string manifest = ResourceBytes(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    Check(!manifest.empty(), "manifest 1 exists");
    for (const char* needle : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        Check(manifest.find(needle) != std::string::npos, std::string("manifest holds ") + needle);
    }
}

std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
    // Strings are looked up only under this one language and code page block. A value stored under
    // any other block reads as missing.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    // The "(missing)" marker never equals an expected value, so a missing field fails its check.
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) {
        return L"(missing)";
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

void CheckVersion(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    Check(size > 0, "version block exists");
    if (size == 0) {
        return;
    }
    std::vector<BYTE> block(size);
    // If reading fails, the run goes on; the queries that follow then fail and report their own
    // checks.
    Check(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) != 0, "version block reads");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    Check(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) &&
              fixed != nullptr,
          "fixed version info exists");
    if (fixed != nullptr) {
        // MAKELONG(low, high) puts the first argument in the low word. MAKELONG(5, 2) is
        // 0x00020005 (2.5) and MAKELONG(86, 2) is 0x00020056 (2.86), which together give 2.5.2.86.
        Check(fixed->dwFileVersionMS == MAKELONG(5, 2) && fixed->dwFileVersionLS == MAKELONG(86, 2),
              "numeric file version 2.5.2.86");
        Check(fixed->dwProductVersionMS == MAKELONG(5, 2) && fixed->dwProductVersionLS == MAKELONG(86, 2),
              "numeric product version 2.5.2.86");
    }

    struct Expected {
        const wchar_t* name;
        const wchar_t* value;
        const char* label;
    };
    const Expected expected[] = {
        {L"FileVersion", L"2.5.2+86", "FileVersion"},
        {L"ProductVersion", L"2.5.2+86", "ProductVersion"},
        {L"FileDescription", L"lumaret", "FileDescription"},
        {L"InternalName", L"lumaret", "InternalName"},
        {L"ProductName", L"lumaret", "ProductName"},
        {L"OriginalFilename", L"lumaret.exe", "OriginalFilename"},
        {L"CompanyName", L"com.lumaret", "CompanyName"},
    };
    for (const Expected& field : expected) {
        Check(VersionString(block, field.name) == field.value, std::string("version field ") + field.label);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: resources_test <path of lumaret.exe>\n");
        return 2;
    }
    const std::wstring path = argv[1];
    // Loading as a data file and image resource runs none of the program's code and only maps its
    // resources.
    HMODULE module =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(module != nullptr, "lumaret.exe loads as a resource file");
    if (module != nullptr) {
        CheckIcon(module);
        CheckManifest(module);
        ::FreeLibrary(module);
    }
    // The version check reads the file by its path, so it runs even when loading the module
    // failed.
    CheckVersion(path);
    std::printf("%d resource checks failed\n", failures);
    // 0 means every check passed, 1 means at least one failed, and 2 was returned earlier for bad
    // usage.
    return failures == 0 ? 0 : 1;
}
