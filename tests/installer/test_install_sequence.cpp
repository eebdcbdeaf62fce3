/*
 * Runs DriverInstaller::InstallAndClose against ScriptedSetup and compares the whole recorded list
 * of service calls and message boxes with an expected list, case by case. Click wraps each
 * expected middle part in the fixed opening (button disabled, version queried) and the closing of
 * the window. Legacy, Modern and WithFullPath build scripts, and Then joins call lists. A second
 * suite checks IsLegacyWindows against version pairs, and a lone test runs a whole click with a
 * 0.0 version.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install_sequence.h"
#include "scripted_setup_services.h"

namespace vx::installer {
namespace {

using doubles::ScriptedSetup;
using doubles::SetupScript;
using Calls = std::vector<std::wstring>;

// Equal to the default full-path text in SetupScript, so every case that keeps the default expects
// it in the update, copy and install calls.
const std::wstring kFullInf = L"C:\\kit\\VX-3000.inf";
const std::wstring kUpdateCall = L"update USBPRINT\\BrackwellVX-300032B0 " + kFullInf;
// 260 is the buffer length the installer must pass to FormFullPath. The path-length cases compare
// against it: a result of 259 proceeds, while 260, 261 and 300 give error CE.
const std::wstring kFullPathCall = L"full path VX-3000.inf 260";

// The texts as the user must see them, written out in full.
const std::wstring kLegacySuccessBox = L"box OrlanVX-3000激光打印机驱动安装成功！\n";
const std::wstring kModernSuccessBox = L"box OrlanVX-3000打印机驱动已经安装成功！\n";
const std::wstring kStagedBox =
    L"box INFO: the driver package VX-3000.inf was successfully staged on the machine.\n";

// The hex digits are passed as text in the form expected on screen: upper case with no leading
// zeros, e.g. 1004 gives "3EC" and 5 gives "5".
std::wstring ErrorBox(const std::wstring& hex) {
  return L"box ERROR: An error occurred while installing driver package VX-3000.inf. Error code - 0x" +
         hex + L".\n";
}

// A whole click, from the disabled button to the closed window.
Calls Click(const Calls& between) {
  // Every click starts by disabling the button and then querying the version, whatever follows.
  // Only the middle part differs between cases.
  Calls calls{L"disable button", L"version"};
  calls.insert(calls.end(), between.begin(), between.end());
  calls.push_back(L"close");
  return calls;
}

// name becomes the gtest test name through the instantiation lambda, so it must be unique and made
// only of letters, digits and underscores.
struct ClickCase {
  const char* name;
  SetupScript script;
  Calls expected;
};

// Version 5.1 selects the legacy path. copyResult defaults to 1, the only copy result the cases
// treat as success.
SetupScript Legacy(bool updateSucceeds, std::uint32_t lastError, int copyResult = 1) {
  SetupScript script;
  script.version = {5, 1};
  script.updateSucceeds = updateSucceeds;
  script.lastError = lastError;
  script.copyResult = copyResult;
  return script;
}

SetupScript Modern(std::uint32_t installResult) {
  SetupScript script;
  script.version = {6, 1};
  script.installResult = installResult;
  return script;
}

// lastError is what the installer reads after FormFullPath reports 0. It stays 0 for the too-long
// cases, which never read it.
SetupScript WithFullPath(SetupScript script, FullPathResult fullPath, std::uint32_t lastError = 0) {
  script.fullPath = std::move(fullPath);
  script.lastError = lastError;
  return script;
}

// The prefix shared by every modern run whose full path succeeds: path, log callback, then install
// with the full path.
const Calls kModernInstall{kFullPathCall, L"log callback", L"install " + kFullInf};
// The prefix shared by every legacy run whose update fails: the installer asks for the last error
// right after the failed update.
const Calls kLegacyFailedUpdate{kFullPathCall, kUpdateCall, L"last error"};

Calls Then(Calls calls, const Calls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// Legacy: error 0 after a failed update still counts as success. Errors 2, 1004 and 259 get their
// own boxes. 0xE000020B copies the INF, and only a copy result of exactly 1 gives the cable box (2
// fails like 0). Any other code is shown in hex. Modern: 0 and 259 succeed, 0xE000020B and
// 0xE0000301 show the staged box plus an info box, and others are shown in upper-case hex. A
// full-path result of 0 shows the last error, or A1 when that is 0.
const ClickCase kClickCases[] = {
    // Legacy path: one box on every branch.
    {"LegacyUpdateSucceeds", Legacy(true, 0), Click({kFullPathCall, kUpdateCall, kLegacySuccessBox})},
    {"LegacyFailedUpdateWithoutErrorCountsAsSuccess", Legacy(false, 0),
     Click(Then(kLegacyFailedUpdate, {kLegacySuccessBox}))},
    {"LegacyFileNotFound", Legacy(false, 2),
     Click(Then(kLegacyFailedUpdate, {L"box error.打印机驱动文件文件找不到！"}))},
    {"LegacyInvalidFlags", Legacy(false, 1004), Click(Then(kLegacyFailedUpdate, {L"box ERROR_INVALID_FLAGS"}))},
    {"LegacyNoMoreItemsIsAnError", Legacy(false, 259),
     Click(Then(kLegacyFailedUpdate, {L"box ERROR_NO_MORE_ITEMS"}))},
    {"LegacyNoDeviceCopiesInf", Legacy(false, 0xE000020B, 1),
     Click(Then(kLegacyFailedUpdate, {L"copy " + kFullInf, L"box 请检查打印机USB连线是否连接!"}))},
    {"LegacyNoDeviceCopyFails", Legacy(false, 0xE000020B, 0),
     Click(Then(kLegacyFailedUpdate, {L"copy " + kFullInf, L"box setupinf 失败!"}))},
    {"LegacyCopyCountsOnlyResultOne", Legacy(false, 0xE000020B, 2),
     Click(Then(kLegacyFailedUpdate, {L"copy " + kFullInf, L"box setupinf 失败!"}))},
    {"LegacyUnknownErrorIsReportedWithItsCode", Legacy(false, 5),
     Click(Then(kLegacyFailedUpdate, {ErrorBox(L"5")}))},
    {"LegacyUnknownSetupErrorIsReportedInHex", Legacy(false, 0xE0000301),
     Click(Then(kLegacyFailedUpdate, {ErrorBox(L"E0000301")}))},

    // Modern path.
    {"ModernSuccess", Modern(0), Click(Then(kModernInstall, {kModernSuccessBox}))},
    {"ModernNoMoreItemsCountsAsSuccess", Modern(259), Click(Then(kModernInstall, {kModernSuccessBox}))},
    {"ModernNoDeviceStagedThenNoDevnodes", Modern(0xE000020B),
     Click(Then(kModernInstall,
                {kStagedBox,
                 L"box INFO: There aren't any live devnodes with the device ID contained in the INF.\n"}))},
    {"ModernNoDeviceIdStagedThenNoIds", Modern(0xE0000301),
     Click(Then(kModernInstall,
                {kStagedBox, L"box INFO: No device IDs found in INF 'VX-3000.inf' for current platform.\n"}))},
    {"ModernAccessDenied", Modern(5), Click(Then(kModernInstall, {ErrorBox(L"5")}))},
    {"ModernInvalidFlagsInUpperCaseHex", Modern(1004), Click(Then(kModernInstall, {ErrorBox(L"3EC")}))},
    {"ModernFileNotFound", Modern(2), Click(Then(kModernInstall, {ErrorBox(L"2")}))},
    {"ModernHighBitCode", Modern(0x800B0100), Click(Then(kModernInstall, {ErrorBox(L"800B0100")}))},

    // A full path that cannot be had never reaches the device update or the package install.
    {"ModernFullPathFails", WithFullPath(Modern(0), {0, L""}, 3),
     Click({kFullPathCall, L"last error", ErrorBox(L"3")})},
    {"ModernFullPathFailsWithoutCode", WithFullPath(Modern(0), {0, L""}, 0),
     Click({kFullPathCall, L"last error", ErrorBox(L"A1")})},
    {"ModernFullPathTooLong", WithFullPath(Modern(0), {300, L""}), Click({kFullPathCall, ErrorBox(L"CE")})},
    {"ModernFullPathNeedsExactlyOneUnitMore", WithFullPath(Modern(0), {260, L""}),
     Click({kFullPathCall, ErrorBox(L"CE")})},
    {"ModernFullPathFillsBuffer", WithFullPath(Modern(0), {259, std::wstring(259, L'x')}),
     Click({kFullPathCall, L"log callback", L"install " + std::wstring(259, L'x'), kModernSuccessBox})},
    {"LegacyFullPathTooLong", WithFullPath(Legacy(true, 0), {261, L""}), Click({kFullPathCall, ErrorBox(L"CE")})},
    {"LegacyFullPathFails", WithFullPath(Legacy(true, 0), {0, L""}, 8),
     Click({kFullPathCall, L"last error", ErrorBox(L"8")})},
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ClickCase& clickCase, std::ostream* out) { *out << clickCase.name; }

class InstallClick : public ::testing::TestWithParam<ClickCase> {};

// The same object serves as both the setup services and the window, so all calls land in one
// ordered list.
TEST_P(InstallClick, CallsAndBoxesInOrderThenCloses) {
  ScriptedSetup setup(GetParam().script);
  DriverInstaller installer(setup, setup);

  installer.InstallAndClose();

  EXPECT_EQ(setup.calls(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, InstallClick, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  WindowsVersion version;
  bool legacy;
};

void PrintTo(const VersionCase& versionCase, std::ostream* out) {
  *out << versionCase.version.major << "." << versionCase.version.minor;
}

class VersionChoice : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionChoice, OnlyXpAndServer2003AreLegacy) {
  SetupScript script;
  script.version = GetParam().version;
  ScriptedSetup setup(script);
  DriverInstaller installer(setup, setup);

  EXPECT_EQ(installer.IsLegacyWindows(), GetParam().legacy);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionChoice,
                         ::testing::Values(VersionCase{{5, 1}, true}, VersionCase{{5, 2}, true},
                                           VersionCase{{5, 0}, false}, VersionCase{{5, 3}, false},
                                           VersionCase{{6, 0}, false}, VersionCase{{6, 2}, false},
                                           VersionCase{{10, 0}, false}, VersionCase{{4, 1}, false},
                                           VersionCase{{0, 0}, false}));

// A 0.0 version, as from a failed query, runs the full modern install and reports success.
TEST(VersionChoice, FailedQueryTakesModernPath) {
  SetupScript script;
  script.version = {0, 0};
  ScriptedSetup setup(script);
  DriverInstaller installer(setup, setup);

  installer.InstallAndClose();

  EXPECT_EQ(setup.calls(), Click(Then(kModernInstall, {kModernSuccessBox})));
}

}  // namespace
}  // namespace vx::installer
