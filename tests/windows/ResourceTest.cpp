// The version resource and the manifest of the built program and DLL, read
// back through Windows' own calls from the files beside this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring BesideThisTest(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// An empty result stands for every failure, be it a missing file or a file without a version
// resource.
std::vector<char> VersionInfo(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<char> info(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, info.data())) info.clear();
    return info;
}

std::wstring StringValue(std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The block name joins the language, 0409 for US English, and the code page, 04B0 (1200) for
    // Unicode; strings stored under another pair are not found.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"";
    // VerQueryValueW returns a pointer into info, so the text is copied out here.
    return static_cast<const wchar_t*>(value);
}

std::string Manifest(const std::wstring& path, WORD id) {
    // Loaded as data only, so the DLL's entry point does not run and its imports are not resolved.
    const HMODULE module =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return "";
    std::string text;
    // 24 is the resource type RT_MANIFEST.
    if (const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(module, resource);
        const char* bytes = static_cast<const char*>(::LockResource(loaded));
        // The bytes lie in the mapped module and must be copied before FreeLibrary unmaps it; they
        // carry no terminator, hence the explicit size.
        if (bytes != nullptr) text.assign(bytes, ::SizeofResource(module, resource));
    }
    ::FreeLibrary(module);
    return text;
}

struct BuiltFile {
    const wchar_t* name;
    WORD manifestId;  // 1 for a program, 2 for a DLL
    bool program;
};

class Resources : public testing::TestWithParam<BuiltFile> {};

TEST_P(Resources, CarryTheProjectsVersionAndAManifest) {
    const std::wstring path = BesideThisTest(GetParam().name);
    std::vector<char> info = VersionInfo(path);
    ASSERT_FALSE(info.empty()) << "no version resource";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query gives the fixed, numeric part. It too points into info, which must outlive
    // fixed.
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers, the first in the high word: version 2.3 would be
    // 0x00020003. The lower half has the patch number on top and zero below.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(VEXO_VERSION_MAJOR << 16 | VEXO_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(VEXO_VERSION_PATCH << 16));
    EXPECT_EQ(StringValue(info, L"FileVersion"), VEXO_VERSION);
    EXPECT_EQ(StringValue(info, L"ProductVersion"), VEXO_VERSION);
    EXPECT_EQ(StringValue(info, L"OriginalFilename"), GetParam().name);

    const std::string manifest = Manifest(path, GetParam().manifestId);
    EXPECT_NE(manifest.find("<assemblyIdentity"), std::string::npos) << manifest;
    // Works both ways: the program must ask for the UTF-8 code page and the DLL must not, since
    // the code page is set for a process by its executable's manifest.
    EXPECT_EQ(manifest.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<") !=
                  std::string::npos,
              GetParam().program)
        << manifest;
}

INSTANTIATE_TEST_SUITE_P(Built, Resources,
                         testing::Values(BuiltFile{L"ZintalDownloaderUtility.exe", 1, true},
                                         BuiltFile{L"VexoApi.dll", 2, false}),
                         [](const auto& test) { return test.param.program ? "Program" : "Library"; });

}  // namespace
